/*
 * Creates joystick effects played by the device. Type 7 gets a high-resolution spring tied to the
 * spring gain, and types 8 to 10 get a damper tied to the damper gain, both marked with an owner.
 * Other types fall to the base factory.
 */
#include "legacy_driver/CVHiResJoystickDevice.hpp"

#include "legacy_driver/CHiResJoystickDamperEffect.hpp"
#include "legacy_driver/CHiResJoystickSpringEffect.hpp"

#include <new>

CVForceDevice::NewEffect CVHiResJoystickDevice::MakeEffect(uint32_t type) {
    if (type == 7) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CHiResJoystickSpringEffect());
        // Without properties there is no gain source.
        made.gainSource = m_properties ? m_properties->SpringGainAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    if (type >= 8 && type <= 10) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CHiResJoystickDamperEffect());
        made.gainSource = m_properties ? m_properties->DamperGainAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    return CVForceDevice::MakeEffect(type);
}
