/*
 * Implements the gaming-mode switch. Function 0 reads it, and function 1 writes it as byte 1 or 0.
 * Event 0 publishes the new state to onGamingModeStateChanged subscribers. Both the reply and the
 * event go through decode_switch.
 */
#include "features/arbalest/Feature030ABTGamingMode.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

bool decode_switch(const std::vector<Byte>& p) {
    // Only bit 0 counts: 0x03 reads true and 0x02 reads false.
    return (payload::u8(p, 0) & 0x01) != 0;
}

} // namespace

Feature030ABTGamingMode::Feature030ABTGamingMode(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<bool> Feature030ABTGamingMode::getGamingMode() {
    // min_length = 1 asks for at least the switch byte.
    return kit::request_async(*this, {.function = 0, .min_length = 1}, "", &decode_switch);
}

future<void> Feature030ABTGamingMode::setGamingMode(bool on) {
    return kit::request_async(*this, {.function = 1, .params = {static_cast<Byte>(on ? 1 : 0)}},
                              "decoding Feature030ABTGamingMode::setGamingMode response");
}

void Feature030ABTGamingMode::onFeatureReport(unsigned event_index,
                                              const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.empty()) {
        return;
    }
    kit::publish(*this, &Report::onGamingModeStateChanged,
                 "Feature030ABTGamingMode::Report::onGamingModeStateChanged",
                 decode_switch(payload));
}

} // namespace portix
