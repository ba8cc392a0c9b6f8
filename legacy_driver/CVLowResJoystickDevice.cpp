/*
 * Creates effects for the low-resolution joystick. Type 7 gets a low-resolution spring tied to the
 * spring gain, and types 8 to 10 get a damper tied to the damper gain, both marked with an owner.
 * Other types fall to the base factory.
 */
#include "legacy_driver/CVLowResJoystickDevice.hpp"

#include "legacy_driver/CLowResJoystickDamperEffect.hpp"
#include "legacy_driver/CLowResJoystickSpringEffect.hpp"

#include <new>

CVForceDevice::NewEffect CVLowResJoystickDevice::MakeEffect(uint32_t type) {
    if (type == 7) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CLowResJoystickSpringEffect());
        // Without properties there is no gain source.
        made.gainSource = m_properties ? m_properties->SpringGainAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    if (type >= 8 && type <= 10) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CLowResJoystickDamperEffect());
        made.gainSource = m_properties ? m_properties->DamperGainAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    return CVForceDevice::MakeEffect(type);
}
