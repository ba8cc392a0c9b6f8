/*
 * Chooses the condition family of a high-resolution wheel from its product id, which is read only
 * when an input exists. The Ostrand id gives OstrandWheel.
 */
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

ConditionFamily CVHiResWheelDevice::Conditions() const {
    uint16_t vendor = 0;
    uint16_t product = 0;
    if (m_input)
        m_input->GetIds(vendor, product);
    return product == DeviceModels::Ostrand.productId ? ConditionFamily::OstrandWheel
                                                      : ConditionFamily::HiResWheel;
}
