/*
 * Rumble devices make both conditions with an owner and the effective gain. Type 7 gets a spring
 * built with the device's spring mode, and types 8 to 10 get a damper. Other types go to the base
 * factory.
 */
#include "legacy_driver/CVRumbleDevice.hpp"

#include "legacy_driver/CRumbleDamperEffect.hpp"
#include "legacy_driver/CRumbleSpringEffect.hpp"

#include <new>

CVForceDevice::NewEffect CVRumbleDevice::MakeEffect(uint32_t type) {
    if (type == 7 || (type >= 8 && type <= 10)) {
        NewEffect made;
        if (type == 7)
            made.effect.reset(new (std::nothrow) CRumbleSpringEffect(m_rumbleSpringMode));
        else
            made.effect.reset(new (std::nothrow) CRumbleDamperEffect());
        made.gainSource = m_properties ? m_properties->EffectiveGainAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    return CVForceDevice::MakeEffect(type);
}
