/*
 * Implements the third control form. Function 0 reads the mode flag from bit 0 of reply byte 2.
 * Function 1 sends two caller bytes, padded with two zeros and wrapped by with_dfu_guard, and
 * never waits for an answer. Each failure path sets a last error code before it returns false.
 */
#include "features/device_info/Feature00c2DFUControl.hpp"

#include "core/LastError.hpp"
#include "core/sync_get.hpp"
#include "features/device_info/DfuGuardSignature.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetState = 0;
constexpr int kSetMode = 1;
constexpr std::size_t kStateLength = 3;

} // namespace

Feature00c2DFUControl::Feature00c2DFUControl(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature00c2DFUControl::GetDfuControl(bool& enabled) {
    const auto p = kit::request(*this, {.function = kGetState});
    if (!p) {
        set_last_error_code(ErrorCode::Failure);
        return false;
    }
    // The length is checked here rather than inside the request, so a short reply is reported as
    // CommandResponseTooShort and not as Failure.
    if (p->size() < kStateLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    // Only bit 0 counts: a byte of 0x03 gives true and 0x02 gives false.
    enabled = (payload::u8(*p, 2) & 0x01) != 0;
    return true;
}

bool Feature00c2DFUControl::SetDfuControl(std::uint8_t p0, std::uint8_t p1) {
    // A device that switches its mode may not answer any more: nothing waits
    // for a reply.
    if (!sync_get(send_no_response_async(kSetMode, with_dfu_guard({p0, p1, 0x00, 0x00})))) {
        set_last_error_code(ErrorCode::Failure);
        return false;
    }
    return true;
}

} // namespace portix
