/*
 * Reads a lock-key state byte with function 0 and republishes the first byte of every feature
 * report as a lock-key change.
 */
#include "features/input/Feature4220LockKeyState.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature4220LockKeyState::Feature4220LockKeyState(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Returns false and leaves state untouched when the request fails; otherwise byte 0 goes to state
// through kit::output.
bool Feature4220LockKeyState::GetLockKeyState(short* state) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(state, payload::u8(*p, 0));
    return true;
}

void Feature4220LockKeyState::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    if (payload.empty()) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    // Only byte 0 is published; any further bytes are ignored.
    kit::publish(*this, &Report::onLockKeyChange,
                 "Feature4220LockKeyState::Report::onLockKeyChange",
                 static_cast<short>(payload[0]));
}

} // namespace portix
