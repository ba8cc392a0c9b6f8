#include "features/power_lighting/Feature1805OOBState.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kSetOOBState = 0;

} // namespace

Feature1805OOBState::Feature1805OOBState(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

void Feature1805OOBState::SetOOBState() {
    // Waits for the request to end; its outcome is the device's business.
    (void)kit::request(*this, {.function = kSetOOBState});
}

} // namespace portix
