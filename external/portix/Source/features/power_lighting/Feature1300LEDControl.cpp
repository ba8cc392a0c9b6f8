/*
 * Controls a device's LEDs: counting them, reading each one's description, a device-wide control
 * flag, and per-LED state and setting. Every operation is a request whose function number picks
 * it, and where an LED is involved, the first parameter byte holds its index. A negative index is
 * refused locally with an invalid-argument error before anything is sent. LED state can be written
 * blocking, fire-and-forget or as a future; the last two go through SendState. SendState hands
 * SameLed to send_async as the comparison between a waiting request and a new one.
 */
#include "features/power_lighting/Feature1300LEDControl.hpp"

#include "core/LastError.hpp"
#include "core/make_ready_future.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Request function numbers, from 0 to 7, for the eight operations below.
constexpr int kGetCount = 0;
constexpr int kGetInfo = 1;
constexpr int kGetControlFlag = 2;
constexpr int kSetControlFlag = 3;
constexpr int kGetState = 4;
constexpr int kSetState = 5;
constexpr int kGetSetting = 6;
constexpr int kSetSetting = 7;
// A state reply is viewed as six bytes: byte 1 is the state, byte 3 the detail, byte 4 the
// has-value flag and byte 5 the value.
constexpr std::size_t kDetailsLength = 6;

// False, with Vxp20InvalidArgument, for an index no LED can have.
bool valid_index(int index) {
    if (index < 0) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    return true;
}

// Builds the nine-byte state parameter block: the LED index in byte 0, then the four values as
// big-endian 16-bit words at offsets 1, 3, 5 and 7. Each value keeps only its low 16 bits, so 300
// becomes 0x01 0x2C and 70000 becomes 0x11 0x70.
std::vector<Byte> state_params(int index, int value1, int value2, int value3, int value4) {
    std::vector<Byte> params(9);
    payload::put_u8(params, 0, static_cast<std::uint8_t>(index));
    std::size_t offset = 1;
    for (const int v : {value1, value2, value3, value4}) {
        payload::put_be16(params, offset, static_cast<std::uint16_t>(v));
        offset += 2;
    }
    return params;
}

} // namespace

Feature1300LEDControl::Feature1300LEDControl(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Two parameter blocks match only when both are non-empty and start with the same LED index byte.
// An empty block never matches anything, itself included.
bool Feature1300LEDControl::SameLed(const std::vector<Byte>& waiting,
                                    const std::vector<Byte>& incoming) {
    return !waiting.empty() && !incoming.empty() && waiting[0] == incoming[0];
}

bool Feature1300LEDControl::GetLedCount(int* count) {
    const auto p = kit::request(*this, {.function = kGetCount, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(count, payload::u8(*p, 0));
    return true;
}

bool Feature1300LEDControl::GetLedInfo(int index, LedInfo* info) {
    if (!valid_index(index)) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetInfo, .params = {static_cast<Byte>(index)}, .min_length = 6});
    if (!p) {
        return false;
    }
    // The six bytes required by min_length map in order to the LedInfo fields: bytes 0, 1 and 2, a
    // big-endian 16-bit value from bytes 3 and 4, and byte 5.
    kit::output(info, LedInfo{payload::u8(*p, 0), payload::u8(*p, 1), payload::u8(*p, 2),
                              payload::be16(*p, 3), payload::u8(*p, 5)});
    return true;
}

bool Feature1300LEDControl::GetControlFlag(bool* flag) {
    const auto p = kit::request(*this, {.function = kGetControlFlag, .min_length = 1});
    if (!p) {
        return false;
    }
    // Any nonzero byte counts as set, not just 1.
    kit::output(flag, payload::u8(*p, 0) != 0);
    return true;
}

bool Feature1300LEDControl::SetControlFlag(bool flag) {
    return kit::request(*this,
                        {.function = kSetControlFlag, .params = {static_cast<Byte>(flag ? 1 : 0)}})
        .has_value();
}

bool Feature1300LEDControl::GetLedState(int index, int* state) {
    if (!valid_index(index)) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetState, .params = {static_cast<Byte>(index)}, .min_length = 2});
    if (!p) {
        return false;
    }
    // The state is taken from byte 1; byte 0 of the reply is not read.
    kit::output(state, payload::u8(*p, 1));
    return true;
}

bool Feature1300LEDControl::GetLedStateDetails(int index, int* state, int* detail, bool* hasValue,
                                               int* value) {
    if (!valid_index(index)) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetState, .params = {static_cast<Byte>(index)}, .min_length = 2});
    if (!p) {
        return false;
    }
    // Bytes 2 to 5 are optional: missing ones read as 0.
    const auto details = payload::slice(*p, 0, kDetailsLength);
    // A value is present only when byte 4 is exactly 1. Any other byte 4, such as 2, reports no
    // value, and value is then output as 0 whatever byte 5 holds.
    const bool has_value = details[4] == 1;
    kit::output(state, details[1]);
    kit::output(detail, details[3]);
    kit::output(hasValue, has_value);
    kit::output(value, has_value ? details[5] : 0);
    return true;
}

future<std::vector<Byte>> Feature1300LEDControl::SendState(int index, int value1, int value2,
                                                           int value3, int value4) {
    // The 0 and empty arguments are passed to send_async as they stand.
    return send_async(kSetState, state_params(index, value1, value2, value3, value4), 0, &SameLed,
                      {}, 0, 0);
}

bool Feature1300LEDControl::SetLedState(int index, int value1, int value2, int value3, int value4,
                                        bool fireAndForget) {
    if (!valid_index(index)) {
        return false;
    }
    if (fireAndForget) {
        // The future is dropped, so true here means only that the request was handed off, not that
        // the device accepted it.
        SendState(index, value1, value2, value3, value4).ignore();
        return true;
    }
    // The blocking path builds the same parameters but does not go through SendState, so it does
    // not use SameLed.
    return kit::request(*this, {.function = kSetState,
                                .params = state_params(index, value1, value2, value3, value4)})
        .has_value();
}

bool Feature1300LEDControl::GetLedSetting(int index, int* setting) {
    if (!valid_index(index)) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetSetting, .params = {static_cast<Byte>(index)}, .min_length = 2});
    if (!p) {
        return false;
    }
    // As with the state, the setting is read from reply byte 1.
    kit::output(setting, payload::u8(*p, 1));
    return true;
}

bool Feature1300LEDControl::SetLedSetting(int index, int setting) {
    if (!valid_index(index)) {
        return false;
    }
    // The setting is truncated to a byte, so 257 is sent as 1.
    return kit::request(*this, {.function = kSetSetting,
                                .params = {static_cast<Byte>(index), static_cast<Byte>(setting)}})
        .has_value();
}

future<void> Feature1300LEDControl::SetLedStateAsync(int index, int value1, int value2, int value3,
                                                     int value4) {
    // This is the same negative-index rule as valid_index. Here it is reported as an exceptional
    // future rather than through the last error.
    if (index < 0) {
        return make_exceptional_future<void>(PortixExceptionVxp20InvalidArgument());
    }
    // The reply bytes are discarded. The returned future only succeeds or fails with the request
    // and its decoding.
    return kit::decode(SendState(index, value1, value2, value3, value4),
                       "decoding Feature1300LEDControl::SetLedStateAsync response",
                       [](const std::vector<Byte>&) {});
}

} // namespace portix
