/*
 * Wraps a device feature with seven numbered functions that count, look up, set and reset
 * remappable actions. Each public method builds a small parameter list and sends it through the
 * private call(), which checks the reply length. The method then decodes big-endian words and
 * single bytes from fixed offsets. Getters write a default into their outputs before the request,
 * so a failed call leaves 0 or -1 behind rather than stale data.
 */
#include "features/input/Feature1C00PersistentRemappableAction.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCount = 0;
constexpr int kGetInfo = 1;
constexpr int kGetActionId = 2;
constexpr int kGetAction = 3;
constexpr int kSetAction = 4;
constexpr int kResetAction = 5;
constexpr int kResetAll = 6;

// Packs the action key big-endian: key(0x1234, 5) gives {0x12, 0x34, 0x05}, and any bits of word0
// above the low 16 are dropped.
std::vector<Byte> key(int word0, int byte2) {
    return {static_cast<Byte>(word0 >> 8), static_cast<Byte>(word0), static_cast<Byte>(byte2)};
}

} // namespace

Feature1C00PersistentRemappableAction::Feature1C00PersistentRemappableAction(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::optional<std::vector<Byte>>
Feature1C00PersistentRemappableAction::call(int function, std::vector<Byte> params,
                                            std::size_t min_length) {
    std::vector<Byte> response;
    // Any send failure is reported as Failure. A reply shorter than min_length gets its own code
    // below, and a min_length of 0 accepts an empty reply, as the set and reset calls rely on.
    if (!send(function, params, response, 0)) {
        set_last_error_code(ErrorCode::Failure);
        return std::nullopt;
    }
    if (response.size() < min_length) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return std::nullopt;
    }
    return response;
}

bool Feature1C00PersistentRemappableAction::GetCount(int* count) {
    *count = 0;
    const auto p = call(kGetCount, {}, 2);
    if (!p) {
        return false;
    }
    *count = payload::be16(*p, 0);
    return true;
}

bool Feature1C00PersistentRemappableAction::GetInfo(int* info0, int* info1) {
    *info0 = -1;
    *info1 = -1;
    const auto p = call(kGetInfo, {}, 2);
    if (!p) {
        return false;
    }
    *info0 = payload::u8(*p, 0);
    *info1 = payload::u8(*p, 1);
    return true;
}

bool Feature1C00PersistentRemappableAction::GetActionId(int index, int selector, int* actionId) {
    *actionId = -1;
    // index and selector each travel as one byte, so values above 255 wrap.
    const auto p = call(kGetActionId, {static_cast<Byte>(index), static_cast<Byte>(selector)}, 2);
    if (!p) {
        return false;
    }
    *actionId = payload::be16(*p, 0);
    return true;
}

bool Feature1C00PersistentRemappableAction::GetAction(int word0, int byte2, ActionEntry* entry) {
    *entry = ActionEntry{};
    // Needs eight bytes, read as a word at 0, bytes 2 and 3, a word at 4, then bytes 6 and 7, in
    // ActionEntry's field order.
    const auto p = call(kGetAction, key(word0, byte2), 8);
    if (!p) {
        return false;
    }
    *entry = ActionEntry{payload::be16(*p, 0), payload::u8(*p, 2), payload::u8(*p, 3),
                         payload::be16(*p, 4), payload::u8(*p, 6), payload::u8(*p, 7)};
    return true;
}

bool Feature1C00PersistentRemappableAction::SetAction(int word0, int byte2, int byte3, int word4,
                                                      int byte6) {
    // Sends seven bytes: the three-byte key, byte3, word4 big-endian, then byte6. For example,
    // word4 0x0203 goes out as 0x02, 0x03. Success only means the request went through, because no
    // reply bytes are required.
    auto params = key(word0, byte2);
    params.push_back(static_cast<Byte>(byte3));
    params.push_back(static_cast<Byte>(word4 >> 8));
    params.push_back(static_cast<Byte>(word4));
    params.push_back(static_cast<Byte>(byte6));
    return call(kSetAction, params, 0).has_value();
}

bool Feature1C00PersistentRemappableAction::ResetAction(int word0, int byte2) {
    return call(kResetAction, key(word0, byte2), 0).has_value();
}

bool Feature1C00PersistentRemappableAction::ResetAll(int selector) {
    // selector is sent as a single byte.
    return call(kResetAll, {static_cast<Byte>(selector)}, 0).has_value();
}

} // namespace portix
