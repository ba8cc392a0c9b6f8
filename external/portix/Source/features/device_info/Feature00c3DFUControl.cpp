/*
 * Implements the fullest control form. Function 0 returns a 7-byte state that is split into the
 * mode flag, three state bytes and a 3-byte tail. Function 1 is the mode request, which either
 * waits for the reply or is only sent. SetDfuControlAuto reads state byte 3 through GetDfuControl
 * to pick between the two. Device reports with event index 0 are republished to subscribers as a
 * timeout event.
 */
#include "features/device_info/Feature00c3DFUControl.hpp"

#include "core/LastError.hpp"
#include "core/sync_get.hpp"
#include "features/device_info/DfuGuardSignature.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetState = 0;
constexpr int kSetMode = 1;
// A report with any other event index is ignored.
constexpr unsigned kTimeoutEvent = 0;
constexpr std::size_t kStateLength = 7;

} // namespace

Feature00c3DFUControl::Feature00c3DFUControl(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature00c3DFUControl::GetDfuControl(bool* enabled, std::uint8_t* state1, std::uint8_t* state2,
                                          std::uint8_t* state3, std::vector<Byte>* state) {
    const auto p = kit::request(*this, {.function = kGetState});
    if (!p) {
        set_last_error_code(ErrorCode::Failure);
        return false;
    }
    if (p->size() < kStateLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    // Each output is written through kit::output, so any of the five pointers may be null.
    kit::output(enabled, (payload::u8(*p, 0) & 0x01) != 0);
    kit::output(state1, payload::u8(*p, 1));
    kit::output(state2, payload::u8(*p, 2));
    kit::output(state3, payload::u8(*p, 3));
    // This takes three bytes from offset 4, which is exactly up to byte 6, the last byte the
    // 7-byte length check guarantees.
    kit::output(state, payload::slice(*p, 4, 3));
    return true;
}

bool Feature00c3DFUControl::SetDfuControl(std::uint8_t p0, std::uint8_t p1, bool waitForReply) {
    const auto params = with_dfu_guard({p0, p1, 0x00, 0x00});
    // When waitForReply is false, ok reflects only the no-response send, and no answer from the
    // device is awaited.
    const bool ok = waitForReply
                        ? kit::request(*this, {.function = kSetMode, .params = params}).has_value()
                        : sync_get(send_no_response_async(kSetMode, params));
    if (!ok) {
        set_last_error_code(ErrorCode::Failure);
    }
    return ok;
}

bool Feature00c3DFUControl::SetDfuControlAuto(std::uint8_t p0, std::uint8_t p1) {
    // Mode 0 always waits for the reply, and the state is not read first.
    if (p0 == 0) {
        return SetDfuControl(p0, p1, true);
    }
    std::uint8_t answers = 0;
    // Only state byte 3 is requested. If the read fails, it has already set its last error, and no
    // mode request is sent.
    if (!GetDfuControl(nullptr, nullptr, nullptr, &answers, nullptr)) {
        return false;
    }
    // A non-zero byte 3 waits for the reply; a zero byte 3 sends without waiting.
    return SetDfuControl(p0, p1, answers != 0);
}

void Feature00c3DFUControl::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& /*payload*/) {
    if (event_index != kTimeoutEvent) {
        return;
    }
    kit::publish(*this, &Events::onDfuTimeoutEvent,
                 "Feature00c3DFUControl::Events::onDfuTimeoutEvent");
}

} // namespace portix
