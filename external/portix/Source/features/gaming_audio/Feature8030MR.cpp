/*
 * Implements Feature8030MR with one command, function 0 carrying a mode byte, and one event. Each
 * non-empty event 0 report is reduced to its lowest bit and published to Report::onButtonReport as
 * a bool.
 */
#include "features/gaming_audio/Feature8030MR.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature8030MR::Feature8030MR(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8030MR::SetMode(Byte mode) {
    return kit::request(*this, {.function = 0, .params = {mode}}).has_value();
}

void Feature8030MR::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.empty()) {
        return;
    }
    // Higher bits of byte 0 are ignored, so 0x03 and 0x01 both publish true and 0x02 publishes
    // false.
    kit::publish(*this, &Report::onButtonReport, "IFeature8030MR::Report::onButtonReport",
                 (payload[0] & 0x01) != 0);
}

} // namespace portix
