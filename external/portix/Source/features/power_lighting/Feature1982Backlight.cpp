/*
 * Reads and writes backlight configuration, information and a single value through four device
 * functions. It also publishes onBacklightInfoEvent for device events with index 0. The
 * configuration reply and the configuration request use different byte layouts, so fields sit at
 * different offsets in each direction.
 */
#include "features/power_lighting/Feature1982Backlight.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetConfig = 0;
constexpr int kSetConfig = 1;
constexpr int kGetInfo = 2;
constexpr int kSetValue = 3;

bool bit(std::uint8_t byte, int n) {
    return ((byte >> n) & 1) != 0;
}

} // namespace

Feature1982Backlight::Feature1982Backlight(int feature_id, int feature_index,
                                           std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Reply layout: byte 0 bit 0 is config_flag; byte 1 holds three option bits and a 3-bit field;
// bytes 2 and 3 fill the bool arrays; byte 4 is skipped; byte 5 is setting; bytes 6 to 13 are four
// little-endian words.
bool Feature1982Backlight::GetBacklightConfig(BacklightConfig* config, bool* bits2, bool* bits3) {
    const auto p = kit::request(*this, {.function = kGetConfig, .min_length = 14});
    if (!p) {
        return false;
    }
    const auto options = payload::u8(*p, 1);
    kit::output(config, BacklightConfig{
                            .config_flag = static_cast<std::uint8_t>(payload::u8(*p, 0) & 0x01),
                            .option0 = bit(options, 0),
                            .option1 = bit(options, 1),
                            .option2 = bit(options, 2),
                            .option_bits = static_cast<std::uint8_t>((options >> 3) & 0x07),
                            .setting = payload::u8(*p, 5),
                            .value1 = payload::le16(*p, 6),
                            .value2 = payload::le16(*p, 8),
                            .value3 = payload::le16(*p, 10),
                            .value4 = payload::le16(*p, 12),
                        });
    // bits2 receives 8 entries and bits3 receives 7, so the caller's arrays must be at least that
    // long when they are not null.
    for (int i = 0; i < 8; ++i) {
        if (bits2 != nullptr) {
            bits2[i] = bit(payload::u8(*p, 2), i);
        }
        if (bits3 != nullptr && i < 7) {
            bits3[i] = bit(payload::u8(*p, 3), i);
        }
    }
    return true;
}

bool Feature1982Backlight::SetBacklightConfig(const BacklightConfig& config, std::uint8_t value) {
    // The 12-byte request puts value at byte 2 and setting at byte 3, with the words at 4 to 11,
    // unlike the 14-byte reply layout.
    std::vector<Byte> params(12, Byte{0});
    payload::put_u8(params, 0, config.config_flag);
    // Rebuilds the options byte: option0, option2 and option_bits 5 give 0x01 | 0x04 | 0x28 =
    // 0x2D; option_bits is masked to 3 bits first.
    payload::put_u8(params, 1,
                    static_cast<std::uint8_t>(
                        (config.option0 ? 0x01 : 0) | (config.option1 ? 0x02 : 0) |
                        (config.option2 ? 0x04 : 0) | ((config.option_bits & 0x07) << 3)));
    payload::put_u8(params, 2, value);
    payload::put_u8(params, 3, config.setting);
    payload::put_le16(params, 4, config.value1);
    payload::put_le16(params, 6, config.value2);
    payload::put_le16(params, 8, config.value3);
    payload::put_le16(params, 10, config.value4);
    return kit::request(*this, {.function = kSetConfig, .params = std::move(params)}).has_value();
}

bool Feature1982Backlight::GetBacklightInfo(std::uint8_t* b0, std::uint8_t* b1, std::uint8_t* b2,
                                            std::uint8_t* b3, BacklightValues* values) {
    // Bytes 0 to 3 are returned as they are, and bytes 4 to 11 hold four little-endian words.
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 12});
    if (!p) {
        return false;
    }
    kit::output(b0, payload::u8(*p, 0));
    kit::output(b1, payload::u8(*p, 1));
    kit::output(b2, payload::u8(*p, 2));
    kit::output(b3, payload::u8(*p, 3));
    kit::output(values, BacklightValues{payload::le16(*p, 4), payload::le16(*p, 6),
                                        payload::le16(*p, 8), payload::le16(*p, 10)});
    return true;
}

bool Feature1982Backlight::SetBacklightValue(std::uint8_t value) {
    return kit::request(*this, {.function = kSetValue, .params = {value}}).has_value();
}

void Feature1982Backlight::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    // The length is checked before the index: a short event of any index is
    // an error.
    if (payload.size() < 4) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    // A long enough event with any other index is ignored silently.
    if (event_index != 0) {
        return;
    }
    // Bytes 2 and 3 become the status and effect enums by a plain cast, so any byte value passes
    // through.
    kit::publish(*this, &Report::onBacklightInfoEvent,
                 "Feature1982Backlight::Report::onBacklightInfoEvent", payload[0], payload[1],
                 static_cast<BacklightStatus>(payload[2]),
                 static_cast<BacklightEffect>(payload[3]));
}

} // namespace portix
