/*
 * Drives a keyboard backlight feature over request/reply calls. Each public method sends one
 * function number through kit::request and unpacks the fixed-offset reply into the caller's
 * outputs, returning false when the request yields nothing. Four single-bit switches travel in the
 * low bits of one byte, in both the state reply and the set request, after a big-endian 16-bit
 * value. Device events arrive through onFeatureReport and are republished to Report listeners.
 */
#include "features/power_lighting/Feature1983KeyboardBacklight.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers sent as .function; each public method uses exactly one of them.
constexpr int kGetFlags = 0;
constexpr int kGetState = 1;
constexpr int kSetState = 2;
constexpr int kGetStatus = 3;

// Bit n of byte, counting from the least significant; every call here passes n from 0 to 3.
bool bit(std::uint8_t byte, int n) {
    return ((byte >> n) & 1) != 0;
}

} // namespace

Feature1983KeyboardBacklight::Feature1983KeyboardBacklight(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1983KeyboardBacklight::GetBacklightFlags(bool* f0, bool* f1, bool* f2, bool* f3) {
    const auto p = kit::request(*this, {.function = kGetFlags, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only bits 0-3 of the single reply byte are read; the upper four are dropped.
    const auto flags = payload::u8(*p, 0);
    kit::output(f0, bit(flags, 0));
    kit::output(f1, bit(flags, 1));
    kit::output(f2, bit(flags, 2));
    kit::output(f3, bit(flags, 3));
    return true;
}

bool Feature1983KeyboardBacklight::GetBacklightState(std::uint16_t* value, bool* s0, bool* s1,
                                                     bool* s2, bool* s3) {
    const auto p = kit::request(*this, {.function = kGetState, .min_length = 3});
    if (!p) {
        return false;
    }
    const auto switches = payload::u8(*p, 2);
    kit::output(value, payload::be16(*p, 0));
    kit::output(s0, bit(switches, 0));
    kit::output(s1, bit(switches, 1));
    kit::output(s2, bit(switches, 2));
    kit::output(s3, bit(switches, 3));
    return true;
}

bool Feature1983KeyboardBacklight::SetBacklightState(std::uint16_t value, bool s0, bool s1, bool s2,
                                                     bool s3) {
    // Layout mirrors the GetBacklightState reply: value big-endian in bytes 0-1, switches in bits
    // 0-3 of byte 2. For example, value 0x1234 with s0 and s2 set gives {0x12, 0x34, 0x05}.
    std::vector<Byte> params(3, Byte{0});
    payload::put_be16(params, 0, value);
    payload::put_u8(params, 2,
                    static_cast<std::uint8_t>((s0 ? 0x01 : 0) | (s1 ? 0x02 : 0) | (s2 ? 0x04 : 0) |
                                              (s3 ? 0x08 : 0)));
    return kit::request(*this, {.function = kSetState, .params = std::move(params)}).has_value();
}

bool Feature1983KeyboardBacklight::GetBacklightStatus(std::uint8_t* b0, std::uint8_t* b1,
                                                      std::uint8_t* b2) {
    const auto p = kit::request(*this, {.function = kGetStatus, .min_length = 3});
    if (!p) {
        return false;
    }
    // Three raw status bytes, passed out without interpretation.
    kit::output(b0, payload::u8(*p, 0));
    kit::output(b1, payload::u8(*p, 1));
    kit::output(b2, payload::u8(*p, 2));
    return true;
}

void Feature1983KeyboardBacklight::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    // The length is checked before the index: a short event of any index is
    // an error.
    if (payload.size() < 3) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    if (event_index != 0) {
        return;
    }
    // Only event 0 is published: bytes 0 and 1 as they are, and byte 2 cast to BacklightStatus
    // whatever its value.
    kit::publish(*this, &Report::onBacklightEventChange,
                 "Feature1983KeyboardBacklight::Report::onBacklightEventChange", payload[0],
                 payload[1], static_cast<BacklightStatus>(payload[2]));
}

} // namespace portix
