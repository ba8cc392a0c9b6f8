/*
 * Implements the do-not-disturb switch in the same shape as the gaming-mode feature. Function 0
 * reads the state, and function 1 writes it as byte 1 or 0. Event 0 publishes changes to
 * onDoNotDisturbChanged subscribers. Both the reply and the event are read by decode_switch.
 */
#include "features/arbalest/Feature0631OndraDoNotDisturb.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

bool decode_switch(const std::vector<Byte>& p) {
    // Only bit 0 counts: 0xFE reads false and 0x01 reads true.
    return (payload::u8(p, 0) & 0x01) != 0;
}

} // namespace

Feature0631OndraDoNotDisturb::Feature0631OndraDoNotDisturb(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<bool> Feature0631OndraDoNotDisturb::GetDoNotDisturbState() {
    // min_length = 1 asks for at least the switch byte.
    return kit::request_async(*this, {.function = 0, .min_length = 1}, "", &decode_switch);
}

future<void> Feature0631OndraDoNotDisturb::SetDoNotDisturbState(bool on) {
    return kit::request_async(
        *this, {.function = 1, .params = {static_cast<Byte>(on ? 1 : 0)}},
        "decoding Feature0631OndraDoNotDisturb::SetDoNotDisturbState response");
}

void Feature0631OndraDoNotDisturb::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    // Empty event payloads are dropped quietly here, whereas the pairing feature throws on them.
    if (event_index != 0 || payload.empty()) {
        return;
    }
    kit::publish(*this, &Report::onDoNotDisturbChanged,
                 "Feature0631OndraDoNotDisturb::Report::onDoNotDisturbChanged",
                 decode_switch(payload));
}

} // namespace portix
