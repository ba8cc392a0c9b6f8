/*
 * Drives a high-resolution wheel feature. Capability, mode, ratchet state and analytics are read
 * through kit::request, and the mode is written from four flags and two byte values. Device
 * reports are republished as wheel movement, ratchet switch, setting change and analytics events.
 * The mode record travels as three bytes, built by encode_mode and read by decode_mode, so the
 * getter, the setter and onUnexpectedResponse share one layout. Capability and mode replies are
 * sized to 16 bytes by fixed_record before decoding. Writing the mode needs ensure_configured()
 * first, but the asynchronous reset does not call it.
 */
#include "features/input/Feature2121HiResWheel.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCapability = 0;
constexpr int kGetMode = 1;
constexpr int kSetMode = 2;
constexpr int kGetRatchet = 3;
constexpr int kGetAnalytics = 4;

// Length that fixed_record pads or cuts capability and mode replies to.
constexpr std::size_t kRecordSize = 16;
// The getter needs at least this many analytics bytes, while the unexpected-response path
// publishes only replies of exactly this size.
constexpr std::size_t kAnalyticsSize = 16;

// Returns bit n of the byte at offset, with bit 0 the lowest; for example, bit(p, 1, 4) on a byte
// 1 of 0x10 gives true.
bool bit(const std::vector<Byte>& p, std::size_t offset, int n) {
    return ((payload::u8(p, offset) >> n) & 1) != 0;
}

// The wheel-mode record: flags 0-3 in bits 0-3 of byte 0, then two values.
struct Mode {
    bool flag0 = false;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    unsigned int value0 = 0;
    unsigned int value1 = 0;
};

// Reads bits 0-3 of byte 0 and the whole of bytes 1 and 2, so callers must pass at least three
// bytes.
Mode decode_mode(const std::vector<Byte>& p) {
    return Mode{bit(p, 0, 0), bit(p, 0, 1),      bit(p, 0, 2),
                bit(p, 0, 3), payload::u8(p, 1), payload::u8(p, 2)};
}

std::vector<Byte> encode_mode(bool flag0, bool flag1, bool flag2, bool flag3, std::uint8_t value0,
                              std::uint8_t value1) {
    // With flag0 and flag2 set this gives 0x01 | 0x04 = 0x05. Bits 4-7 of the flags byte are
    // always zero.
    const auto flags = static_cast<Byte>((flag0 ? 0x01 : 0) | (flag1 ? 0x02 : 0) |
                                         (flag2 ? 0x04 : 0) | (flag3 ? 0x08 : 0));
    return {flags, value0, value1};
}

// A reply of at least `min_length` bytes brought to the record size: missing
// fields read as 0.
std::optional<std::vector<Byte>> fixed_record(std::optional<std::vector<Byte>> p) {
    if (p) {
        // resize also drops any bytes past 16, so a longer reply is cut to the record size.
        p->resize(kRecordSize, Byte{0});
    }
    return p;
}

} // namespace

Feature2121HiResWheel::Feature2121HiResWheel(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2121HiResWheel::get_wheel_capability(unsigned int* value0, bool* flag0, bool* flag1,
                                                 bool* flag2, bool* flag3, bool* flag4,
                                                 unsigned int* value1, unsigned int* value2) {
    // Unlike the other requests this one is marked cacheable. Only two bytes are required, so
    // value1 and value2 read as 0 when the reply stops early.
    const auto p = fixed_record(kit::request(
        *this, {.function = kGetCapability, .cache_mode = kit::kCacheable, .min_length = 2}));
    if (!p) {
        return false;
    }
    kit::output(value0, payload::u8(*p, 0));
    // flag0 to flag4 are bits 0-4 of byte 1.
    kit::output(flag0, bit(*p, 1, 0));
    kit::output(flag1, bit(*p, 1, 1));
    kit::output(flag2, bit(*p, 1, 2));
    kit::output(flag3, bit(*p, 1, 3));
    kit::output(flag4, bit(*p, 1, 4));
    kit::output(value1, payload::u8(*p, 2));
    kit::output(value2, payload::u8(*p, 3));
    return true;
}

bool Feature2121HiResWheel::get_wheel_mode(bool* flag0, bool* flag1, unsigned int* value0,
                                           unsigned int* value1) {
    // The short form passes null for flag2 and flag3, so only four of the six fields are asked
    // for.
    return get_wheel_mode(flag0, flag1, nullptr, value0, value1, nullptr);
}

bool Feature2121HiResWheel::get_wheel_mode(bool* flag0, bool* flag1, bool* flag2,
                                           unsigned int* value0, unsigned int* value1,
                                           bool* flag3) {
    const auto p = fixed_record(kit::request(*this, {.function = kGetMode, .min_length = 3}));
    if (!p) {
        return false;
    }
    const auto mode = decode_mode(*p);
    kit::output(flag0, mode.flag0);
    kit::output(flag1, mode.flag1);
    kit::output(flag2, mode.flag2);
    kit::output(value0, mode.value0);
    kit::output(value1, mode.value1);
    kit::output(flag3, mode.flag3);
    return true;
}

bool Feature2121HiResWheel::set_wheel_mode(bool flag0, bool flag1, std::uint8_t value0,
                                           std::uint8_t value1, bool* out_flag0, bool* out_flag1,
                                           unsigned int* out_value0, unsigned int* out_value1) {
    // The short form sends flag2 and flag3 as false, which clears them on the device, and asks for
    // neither of them back.
    return set_wheel_mode(flag0, flag1, false, value0, value1, false, out_flag0, out_flag1, nullptr,
                          out_value0, out_value1, nullptr);
}

bool Feature2121HiResWheel::set_wheel_mode(bool flag0, bool flag1, bool flag2, std::uint8_t value0,
                                           std::uint8_t value1, bool flag3, bool* out_flag0,
                                           bool* out_flag1, bool* out_flag2,
                                           unsigned int* out_value0, unsigned int* out_value1,
                                           bool* out_flag3) {
    // Nothing is sent unless the feature is configured.
    if (!ensure_configured()) {
        return false;
    }
    const auto p =
        kit::request(*this, {.function = kSetMode,
                             .params = encode_mode(flag0, flag1, flag2, flag3, value0, value1),
                             .min_length = 3});
    if (!p) {
        return false;
    }
    const auto mode = decode_mode(*p);
    kit::output(out_flag0, mode.flag0);
    kit::output(out_flag1, mode.flag1);
    kit::output(out_flag2, mode.flag2);
    kit::output(out_value0, mode.value0);
    kit::output(out_value1, mode.value1);
    kit::output(out_flag3, mode.flag3);
    return true;
}

bool Feature2121HiResWheel::get_ratchet_switch_state(bool* state) {
    const auto p = kit::request(*this, {.function = kGetRatchet, .min_length = 1});
    if (!p) {
        return false;
    }
    // Only bit 0 of the first byte is the switch state.
    kit::output(state, bit(*p, 0, 0));
    return true;
}

bool Feature2121HiResWheel::get_analytics_data(std::vector<Byte>* data) {
    const auto p = kit::request(*this, {.function = kGetAnalytics, .min_length = kAnalyticsSize});
    if (!p) {
        return false;
    }
    // Copies the whole reply, which may be longer than 16 bytes because only a minimum length is
    // checked.
    kit::output(data, *p);
    return true;
}

future<void> Feature2121HiResWheel::reset_wheel_mode_async() {
    // Sends an all-zero mode record, with every flag off and both values 0. The reply is not
    // decoded.
    return kit::request_async(*this, {.function = kSetMode, .params = {0x00, 0x00, 0x00}},
                              "ignoring set_wheel_mode response");
}

void Feature2121HiResWheel::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    // Event 0 needs five bytes. Byte 0 holds a flag in bit 4 and a value in bits 0-3, followed by
    // two signed big-endian 16-bit values, so bytes 0xFF 0xFE give -2.
    if (event_index == 0 && payload.size() >= 5) {
        kit::publish(*this, &Report::onWheelMovement,
                     "Feature2121HiResWheel::Report::onWheelMovement", bit(payload, 0, 4),
                     static_cast<unsigned int>(payload::u8(payload, 0) & 0x0F),
                     static_cast<int>(static_cast<std::int16_t>(payload::be16(payload, 1))),
                     static_cast<int>(static_cast<std::int16_t>(payload::be16(payload, 3))));
    } else if (event_index == 1 && !payload.empty()) {
        // Event 1 publishes bit 0 of its first byte, and any other event index is ignored.
        kit::publish(*this, &RatchetSwitch::onRatchetSwitch,
                     "Feature2121HiResWheel::RatchetSwitch::onRatchetSwitch", bit(payload, 0, 0));
    }
}

void Feature2121HiResWheel::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                 const std::vector<Byte>& payload) {
    // A set reply arriving here, outside a pending request, is decoded like a normal set reply and
    // published with its software_id. The size check guarantees decode_mode its three bytes.
    if (function == kSetMode && payload.size() >= 3) {
        const auto mode = decode_mode(payload);
        kit::publish(*this, &SettingChange::onSettingChange,
                     "Feature2121HiResWheel::SettingChange::onSettingChange", software_id,
                     mode.flag0, mode.flag1, mode.flag2, mode.value0, mode.value1, mode.flag3);
    } else if (function == kGetAnalytics && payload.size() == kAnalyticsSize) {
        kit::publish(*this, &Report::onGetAnalyticsData,
                     "Feature2121HiResWheel::Report::onGetAnalyticsData", software_id, payload);
    }
}

} // namespace portix
