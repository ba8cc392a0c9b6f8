/*
 * Creates low-resolution wheel conditions computed on the host. Type 7 gets a simulated spring and
 * types 8 to 10 a simulated damper, each tied to a strength address instead of a gain address and
 * marked with an owner. Other types fall to the base factory.
 */
#include "legacy_driver/CVLowResWheelDevice.hpp"

#include "legacy_driver/CSimulatedDamperEffect.hpp"
#include "legacy_driver/CSimulatedSpringEffect.hpp"

#include <new>

CVForceDevice::NewEffect CVLowResWheelDevice::MakeEffect(uint32_t type) {
    if (type == 7) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CSimulatedSpringEffect());
        made.gainSource = m_properties ? m_properties->SpringStrengthAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    if (type >= 8 && type <= 10) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CSimulatedDamperEffect());
        made.gainSource = m_properties ? m_properties->DamperStrengthAddress() : nullptr;
        made.withOwner = true;
        return made;
    }
    return CVForceDevice::MakeEffect(type);
}
