/*
 * Reads and sets a wheel's combined pedals setting through functions 0 and 1, and turns the
 * feature's event 0 reports into onCombinedPedalsChanged events. In both the reads and the events,
 * only bit 0 of the first byte counts as the enabled state.
 */
#include "features/wheel/Feature80D0CombinedPedals.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature80D0CombinedPedals::Feature80D0CombinedPedals(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature80D0CombinedPedals::IsCombinedPedalsEnabled() {
    const auto p = kit::request(*this, {.function = 0});
    // A failed or empty answer also reads as disabled, so the caller cannot tell it apart from a
    // real off.
    return p && !p->empty() && (payload::u8(*p, 0) & 0x01) != 0;
}

void Feature80D0CombinedPedals::SetCombinedPedals(std::uint8_t setting) {
    kit::request(*this, {.function = 1, .params = {setting}});
}

void Feature80D0CombinedPedals::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.empty()) {
        return;
    }
    kit::publish(*this, &Event::onCombinedPedalsChanged,
                 "IFeature80D0CombinedPedals::Event::onCombinedPedalsChanged",
                 (payload::u8(payload, 0) & 0x01) != 0);
}

} // namespace portix
