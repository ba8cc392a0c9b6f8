#include "features/power_lighting/Feature1802DeviceReset.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature1802DeviceReset::Feature1802DeviceReset(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

void Feature1802DeviceReset::Reset() {
    // The reply carries nothing; the outcome is the thread's last error.
    (void)kit::request(*this, {.function = 0});
}

} // namespace portix
