/*
 * Implements the wheel's RPM indicator feature. Each method sends one numbered function through
 * kit::request, which also enforces a minimum reply length, and then decodes fields from the
 * reply. GetInfo caches the LED format and the mode count in atomics. GetModes uses that count as
 * both the required reply length and the copy length. The LED value methods read the format
 * through led_format(), which calls GetInfo on first need. RPM values travel as big-endian 16-bit
 * words, and event 0 is published as a mode change.
 */
#include "features/wheel/Feature807ARpmIndicator.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/wheel/LedValueFormat.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetModes = 1;
constexpr int kGetMode = 2;
constexpr int kSetMode = 3;
constexpr int kGetLedValues = 4;
constexpr int kSetLedValues = 5;
constexpr int kSetRpmValues = 6;
constexpr int kGetRpmValues = 7;

// GetInfo's reply: byte 0 is the LED format, byte 1 the LED count, byte 2 the mode count.
constexpr std::size_t kInfoLength = 3;
constexpr std::size_t kRpmValuesLength = 6;
// The LED answer's selector and count bytes, before the values.
constexpr std::size_t kLedHeader = 2;

} // namespace

Feature807ARpmIndicator::Feature807ARpmIndicator(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature807ARpmIndicator::GetInfo(std::uint8_t* format, int* ledCount, int* modeCount) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = kInfoLength});
    if (!p) {
        return false;
    }
    // The format is cached only when the caller asks for it, so GetModes' GetInfo(nullptr, ...)
    // refreshes mode_count_ alone.
    if (format != nullptr) {
        *format = payload::u8(*p, 0);
        led_format_ = *format;
    }
    kit::output(ledCount, payload::u8(*p, 1));
    mode_count_ = payload::u8(*p, 2);
    kit::output(modeCount, payload::u8(*p, 2));
    return true;
}

// A device whose format really is 0 is asked again on every call, because 0 also means not yet
// learnt.
std::uint8_t Feature807ARpmIndicator::led_format() {
    if (led_format_ == 0) {
        // Without it the values are neither read nor written; the operation
        // itself goes on.
        std::uint8_t format = 0;
        GetInfo(&format, nullptr, nullptr);
    }
    return led_format_;
}

bool Feature807ARpmIndicator::GetModes(std::vector<std::uint8_t>* modes) {
    if (modes == nullptr) {
        return false;
    }
    // With a true mode count of 0, GetInfo runs on each call, and the request then needs 0 bytes,
    // so modes ends up empty.
    if (mode_count_ == 0 && !GetInfo(nullptr, nullptr, nullptr)) {
        return false;
    }
    const auto count = static_cast<std::size_t>(mode_count_.load());
    const auto p = kit::request(*this, {.function = kGetModes, .min_length = count});
    if (!p) {
        return false;
    }
    // Only the first count bytes are kept; with count 3 and a 16-byte reply, bytes 3 to 15 are
    // ignored.
    modes->assign(p->begin(), p->begin() + static_cast<std::ptrdiff_t>(count));
    return true;
}

bool Feature807ARpmIndicator::GetMode(std::uint8_t* current) {
    if (current == nullptr) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetMode, .min_length = 1});
    if (!p) {
        return false;
    }
    *current = payload::u8(*p, 0);
    return true;
}

bool Feature807ARpmIndicator::SetMode(std::uint8_t wanted, std::uint8_t* answer) {
    const auto p = kit::request(*this, {.function = kSetMode, .params = {wanted}, .min_length = 1});
    if (!p) {
        return false;
    }
    // The device's answer byte, which need not equal wanted.
    kit::output(answer, payload::u8(*p, 0));
    return true;
}

bool Feature807ARpmIndicator::GetLedValues(std::uint8_t selector, std::uint8_t count,
                                           std::vector<int>* values) {
    if (values == nullptr) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kGetLedValues, .params = {selector, count}, .min_length = kLedHeader});
    if (!p) {
        return false;
    }
    // May send a GetInfo request after the LED reply has already arrived.
    const std::uint8_t format = led_format();
    // The count that the device answered, not the count that was asked for, decides how much is
    // unpacked.
    const std::uint8_t answered = payload::u8(*p, 1);
    const auto encoded = payload::tail(*p, kLedHeader);
    // A count the answer cannot hold marks it as garbled.
    if (led_format::encoded_size(format, answered) > encoded.size()) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    // Cleared only after the size check, so a failure leaves the caller's previous values in
    // place.
    values->clear();
    led_format::unpack(format, answered, *values, encoded);
    return true;
}

bool Feature807ARpmIndicator::SetLedValues(std::uint8_t selector, std::uint8_t count,
                                           const std::vector<int>& values) {
    const std::uint8_t format = led_format();
    // Selector and count come first, then the values packed in the device's format.
    std::vector<Byte> params{selector, count};
    led_format::pack(format, count, params, values);
    return kit::request(*this, {.function = kSetLedValues, .params = std::move(params)})
        .has_value();
}

bool Feature807ARpmIndicator::SetRpmValues(std::uint16_t first, std::uint16_t second,
                                           std::uint16_t third) {
    std::vector<Byte> params(kRpmValuesLength);
    // High byte first: 0x1234 goes out as 0x12 then 0x34, at offsets 0 to 1, 2 to 3 and 4 to 5.
    payload::put_be16(params, 0, first);
    payload::put_be16(params, 2, second);
    payload::put_be16(params, 4, third);
    // No minimum length, so any reply counts as success.
    return kit::request(*this, {.function = kSetRpmValues, .params = std::move(params)})
        .has_value();
}

bool Feature807ARpmIndicator::GetRpmValues(int* first, int* second, int* third) {
    const auto p = kit::request(*this, {.function = kGetRpmValues, .min_length = kRpmValuesLength});
    if (!p) {
        return false;
    }
    kit::output(first, payload::be16(*p, 0));
    kit::output(second, payload::be16(*p, 2));
    kit::output(third, payload::be16(*p, 4));
    return true;
}

void Feature807ARpmIndicator::onFeatureReport(unsigned event_index,
                                              const std::vector<Byte>& payload) {
    // Other events, and an event with no payload, are dropped.
    if (event_index != 0 || payload.empty()) {
        return;
    }
    kit::publish(*this, &Report::OnRPMModeChanged,
                 "Feature807ARpmIndicator::report::OnRPMModeChanged",
                 static_cast<mode>(payload::u8(payload, 0)));
}

} // namespace portix
