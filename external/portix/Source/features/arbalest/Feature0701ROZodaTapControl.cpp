/*
 * Implements tap control as six stateless requests, one per function number 0 to 5. Each is a
 * kit::request_async call with its parameter bytes and a label for failure reports, and the
 * getters set min_length 1 and decode byte 0 into the interface's enum. Only setTapUserAction
 * checks its input, against the feature version, before sending. Event 0 becomes a TapDetected
 * notification.
 */
#include "features/arbalest/Feature0701ROZodaTapControl.hpp"

#include "core/make_ready_future.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Actions up to this one exist at every feature version; later ones from
// kExtendedActionsVersion on.
constexpr unsigned kLastBasicAction = 7;
constexpr unsigned kExtendedActionsVersion = 2;

// Narrows the interface's one-byte enums to wire bytes, so each parameter list holds only Byte
// values.
Byte byte_of(auto value) {
    return static_cast<Byte>(value);
}

// The get replies carry their value in byte 0; an empty one fails with
// CommandResponseTooShort rather than invent a value.
template <class Value>
Value decode_value(const std::vector<Byte>& p) {
    return static_cast<Value>(payload::u8(p, 0));
}

} // namespace

Feature0701ROZodaTapControl::Feature0701ROZodaTapControl(int feature_id, int feature_index,
                                                         std::weak_ptr<IDevice> device,
                                                         int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<void> Feature0701ROZodaTapControl::setTapState(std::uint8_t selector, TapState state) {
    return kit::request_async(*this, {.function = 0, .params = {selector, byte_of(state)}},
                              "Feature0701ROZodaTapControl::setTapState");
}

future<IIFeature0701ROZodaTapControl::TapState>
Feature0701ROZodaTapControl::getTapState(std::uint8_t selector) {
    // min_length 1 turns an empty reply into a failure before decode_value runs, so byte 0 always
    // exists there.
    return kit::request_async(*this, {.function = 1, .params = {selector}, .min_length = 1},
                              "Feature0701ROZodaTapControl::getTapState", &decode_value<TapState>);
}

future<void> Feature0701ROZodaTapControl::setTapUserAction(std::uint8_t selector,
                                                           std::uint8_t subSelector,
                                                           Action action) {
    // Example: on version 1, action 9 gives 1 < 2 and 9 > 7, so the call fails at once and nothing
    // is sent. Action 7, or any action on version 2, passes.
    if (static_cast<unsigned>(version()) < kExtendedActionsVersion &&
        static_cast<unsigned>(action) > kLastBasicAction) {
        return make_exceptional_future<void>(
            PortixExceptionArbppInvalidParam("Action not supported by this feature version"));
    }
    // Wire order is selector, subSelector, action on function 2, and getTapUserAction reads back
    // with the same selector pair on function 3.
    return kit::request_async(*this,
                              {.function = 2, .params = {selector, subSelector, byte_of(action)}},
                              "Feature0701ROZodaTapControl::setTapUserAction");
}

future<IIFeature0701ROZodaTapControl::Action>
Feature0701ROZodaTapControl::getTapUserAction(std::uint8_t selector, std::uint8_t subSelector) {
    return kit::request_async(
        *this, {.function = 3, .params = {selector, subSelector}, .min_length = 1},
        "Feature0701ROZodaTapControl::getTapUserAction", &decode_value<Action>);
}

future<void> Feature0701ROZodaTapControl::setTapSensitivity(SensitivityLevel level) {
    // Unlike the state and action calls, sensitivity takes no selector.
    return kit::request_async(*this, {.function = 4, .params = {byte_of(level)}},
                              "Feature0701ROZodaTapControl::setTapSensitivity");
}

future<IIFeature0701ROZodaTapControl::SensitivityLevel>
Feature0701ROZodaTapControl::getTapSensitivity() {
    return kit::request_async(*this, {.function = 5, .min_length = 1},
                              "Feature0701ROZodaTapControl::getTapSensitivity",
                              &decode_value<SensitivityLevel>);
}

void Feature0701ROZodaTapControl::onFeatureReport(unsigned event_index,
                                                  const std::vector<Byte>& payload) {
    // The size check is what keeps the direct indexing below in bounds.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &TapDetected::onTap, "Feature0701ROZodaTapControl::TapDetected::onTap",
                 TapValue{payload[0], payload[1]});
}

} // namespace portix
