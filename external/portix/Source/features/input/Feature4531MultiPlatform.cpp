/*
 * Queries and changes platform settings on a multi-platform feature and turns feature reports into
 * three-field platform-change events. Functions 0 to 2 read fixed-layout payloads whose minimum
 * lengths are the constants below, function 3 writes one setting by index, and every short report
 * sets CommandResponseTooShort instead of publishing.
 */
#include "features/input/Feature4531MultiPlatform.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Seven info bytes: a signed 16-bit value in bytes 0 and 1, then five single bytes.
constexpr std::size_t kInfoLength = 7;
constexpr std::size_t kDescriptorLength = 16;
// Also the loop bound in GetPlatformSetting, so it must match the six output pointers there.
constexpr std::size_t kSettingLength = 6;
constexpr std::size_t kChangeLength = 3;

} // namespace

Feature4531MultiPlatform::Feature4531MultiPlatform(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature4531MultiPlatform::GetFeatureInfo(int* first, short* second, short* third,
                                              short* fourth, short* fifth, short* sixth) {
    const auto p = kit::request(*this, {.function = 0, .min_length = kInfoLength});
    if (!p) {
        return false;
    }
    // The be16 value is cast to int16 first, so 0xFFFF reaches first as -1 rather than 65535.
    kit::output(first, static_cast<std::int16_t>(payload::be16(*p, 0)));
    kit::output(second, payload::u8(*p, 2));
    kit::output(third, payload::u8(*p, 3));
    kit::output(fourth, payload::u8(*p, 4));
    kit::output(fifth, payload::u8(*p, 5));
    kit::output(sixth, payload::u8(*p, 6));
    return true;
}

bool Feature4531MultiPlatform::GetPlatformDescriptor(unsigned char index,
                                                     std::vector<Byte>* descriptor) {
    const auto p =
        kit::request(*this, {.function = 1, .params = {index}, .min_length = kDescriptorLength});
    if (!p) {
        return false;
    }
    // The whole reply is passed to kit::output, not just its first sixteen bytes.
    kit::output(descriptor, *p);
    return true;
}

bool Feature4531MultiPlatform::GetPlatformSetting(unsigned char index, short* v0, short* v1,
                                                  short* v2, short* v3, short* v4, short* v5) {
    const auto p =
        kit::request(*this, {.function = 2, .params = {index}, .min_length = kSettingLength});
    if (!p) {
        return false;
    }
    // Index i of this array receives byte i, so v0 gets byte 0 and v5 byte 5.
    short* outs[] = {v0, v1, v2, v3, v4, v5};
    for (std::size_t i = 0; i < kSettingLength; ++i) {
        kit::output(outs[i], payload::u8(*p, i));
    }
    return true;
}

bool Feature4531MultiPlatform::SetPlatformSetting(unsigned char index, unsigned char value) {
    return kit::request(*this, {.function = 3, .params = {index, value}}).has_value();
}

void Feature4531MultiPlatform::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    if (payload.size() < kChangeLength) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    kit::publish(*this, &Report::onPlatformChangeEvent,
                 "Feature4531MultiPlatform::Report::onPlatformChangeEvent",
                 static_cast<short>(payload[0]), static_cast<short>(payload[1]),
                 static_cast<short>(payload[2]));
}

} // namespace portix
