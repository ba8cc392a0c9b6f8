/*
 * Reads and writes a one-byte ratchet-wheel mode with direct send() calls, and resets it
 * asynchronously. Wheel movement reports and unmatched set replies are republished as events.
 */
#include "features/input/Feature2130RatchetWheel.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetMode = 0;
constexpr int kSetMode = 1;

// Reinterprets one byte as signed, so 0xFF gives -1 and 0x7F gives 127.
int signed_byte(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<std::int8_t>(payload::u8(p, offset));
}

} // namespace

Feature2130RatchetWheel::Feature2130RatchetWheel(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2130RatchetWheel::get_wheel_mode(std::uint16_t* mode) {
    // One byte long before the call: send() zero-fills an empty answer back
    // to it, so the mode byte is always there.
    std::vector<Byte> response(1, Byte{0});
    if (!send(kGetMode, {}, response, 0)) {
        return false;
    }
    kit::output(mode, payload::u8(response, 0));
    return true;
}

bool Feature2130RatchetWheel::set_wheel_mode(std::uint16_t mode) {
    // Writing waits for ensure_configured(), and success means only that send() succeeded, since
    // the reply is not read.
    if (!ensure_configured()) {
        return false;
    }
    std::vector<Byte> response;
    // Only the low byte of mode is sent, so 0x101 goes out as 0x01.
    return send(kSetMode, {static_cast<Byte>(mode)}, response, 0);
}

future<void> Feature2130RatchetWheel::reset_wheel_mode_async() {
    return kit::request_async(*this, {.function = kSetMode, .params = {0x00}},
                              "ignoring set_wheel_mode response");
}

void Feature2130RatchetWheel::onFeatureReport(unsigned event_index,
                                              const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    // Event 0 carries two signed byte values, at offsets 0 and 1.
    kit::publish(*this, &Report::onWheelMovement,
                 "Feature2130RatchetWheel::Report::onWheelMovement", signed_byte(payload, 0),
                 signed_byte(payload, 1));
}

void Feature2130RatchetWheel::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                   const std::vector<Byte>& payload) {
    if (function != kSetMode) {
        return;
    }
    // The published mode is the reply's first byte widened to 16 bits.
    kit::publish(*this, &Report::onModeChanged, "Feature2130RatchetWheel::Report::onModeChanged",
                 software_id, static_cast<std::uint16_t>(payload::u8(payload, 0)));
}

} // namespace portix
