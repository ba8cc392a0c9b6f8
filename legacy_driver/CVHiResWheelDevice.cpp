/*
 * Creates high-resolution wheel effects marked with an owner. Type 7 is a device-played spring.
 * Types 8 to 10 are a damper whose kind depends on the input's product id, and other types go to
 * the base factory.
 */
#include "legacy_driver/CVHiResWheelDevice.hpp"

#include "legacy_driver/CHiResWheelDamperEffect.hpp"
#include "legacy_driver/CHiResWheelSpringEffect.hpp"
#include "legacy_driver/CSimulatedDamperEffect.hpp"

#include <new>

CVForceDevice::NewEffect CVHiResWheelDevice::MakeEffect(uint32_t type) {
    NewEffect made;
    // Set before the branches so both kinds here carry it; the base fallback returns its own
    // result.
    made.withOwner = true;
    if (type == 7) {
        made.effect.reset(new (std::nothrow) CHiResWheelSpringEffect());
        made.gainSource = m_properties ? m_properties->SpringGainAddress() : nullptr;
        return made;
    }
    if (type >= 8 && type <= 10) {
        uint16_t vendor = 0;
        uint16_t product = 0;
        // Without an input, both ids stay 0 for the comparison below.
        if (m_input)
            m_input->GetIds(vendor, product);
        // The Ostrand product gets a host-simulated damper tied to the damper strength; any other
        // product gets the device damper tied to the damper gain.
        if (product == DeviceModels::Ostrand.productId) {
            made.effect.reset(new (std::nothrow) CSimulatedDamperEffect());
            made.gainSource = m_properties ? m_properties->DamperStrengthAddress() : nullptr;
        } else {
            made.effect.reset(new (std::nothrow) CHiResWheelDamperEffect());
            made.gainSource = m_properties ? m_properties->DamperGainAddress() : nullptr;
        }
        return made;
    }
    return CVForceDevice::MakeEffect(type);
}
