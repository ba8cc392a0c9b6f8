/*
 * Receives wireless status events and republishes each one as three booleans; the feature sends no
 * requests.
 */
#include "features/power_lighting/Feature1D4BWirelessStatus.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature1D4BWirelessStatus::Feature1D4BWirelessStatus(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Each of the first three bytes counts as true only when it equals 1, and later bytes are ignored.
// A shorter event sets CommandResponseTooShort and publishes nothing.
void Feature1D4BWirelessStatus::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    if (payload.size() < 3) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    kit::publish(*this, &Report::onWirelessStatusEvent,
                 "Feature1D4BWirelessStatus::Report::onWirelessStatusEvent", payload[0] == 1,
                 payload[1] == 1, payload[2] == 1);
}

} // namespace portix
