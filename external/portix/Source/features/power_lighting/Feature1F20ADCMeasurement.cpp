/*
 * Talks to a device feature that reports a measurement and four flags. Each getter or setter sends
 * one numbered function through kit::request and decodes the reply bytes, and onFeatureReport
 * turns event 0 into an onStatusChange report. Replies and events share one layout, a big-endian
 * measurement in bytes 0-1 and flag bits in byte 2, so decode_state serves both. The option calls
 * first check the version that version() cached, and pass when none is known yet. A getter returns
 * false on a failed or too short reply and leaves its outputs as they were.
 */
#include "features/power_lighting/Feature1F20ADCMeasurement.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers of the device feature, sent in each request's .function field.
constexpr int kGetDeviceState = 0;
constexpr int kGetSetting = 1;
constexpr int kSetSetting = 2;
constexpr int kGetOptions = 3;
constexpr int kSetOption = 4;

constexpr std::uint16_t kFeatureId = 0x1F20;
constexpr std::uint8_t kHighestSelector = 15;
// The only option number SetOption accepts; the same value goes out as the first parameter byte,
// Byte{1}.
constexpr std::int32_t kTheOption = 1;

// Bytes 0-2 of a reply or event.
IIFeature1F20ADCMeasurement::DeviceState decode_state(const std::vector<Byte>& p) {
    // One flag per bit of byte 2: 0x01 is flag0, 0x02 flag1, 0x04 flag2 and 0x08 flag3, and higher
    // bits are ignored. For example, bytes 01 F4 05 give measurement 500 with flag0 and flag2 set.
    const auto bits = payload::u8(p, 2);
    IIFeature1F20ADCMeasurement::DeviceState state;
    state.measurement = payload::be16(p, 0);
    state.flag1 = (bits & 0x02) != 0;
    state.flag0 = (bits & 0x01) != 0;
    state.flag2 = (bits & 0x04) != 0;
    state.flag3 = (bits & 0x08) != 0;
    return state;
}

// The payload when it holds `min_length` bytes; a short one fails without a
// last error of its own.
std::optional<std::vector<Byte>> at_least(std::optional<std::vector<Byte>> p,
                                          std::size_t min_length) {
    // An empty optional from a failed request passes through unchanged, so the caller sees the
    // request's own failure.
    if (p && p->size() < min_length) {
        return std::nullopt;
    }
    return p;
}

} // namespace

Feature1F20ADCMeasurement::Feature1F20ADCMeasurement(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

int Feature1F20ADCMeasurement::version() {
    return kit::root_version(*this, kFeatureId, 1, cached_version_);
}

bool Feature1F20ADCMeasurement::GetDeviceState(DeviceState& state, std::uint8_t selector) {
    // Selectors 0-15 are sent; 16 and above fail here with no request.
    if (selector > kHighestSelector) {
        return false;
    }
    const auto p =
        at_least(kit::request(*this, {.function = kGetDeviceState, .params = {selector}}), 3);
    if (!p) {
        return false;
    }
    state = decode_state(*p);
    return true;
}

bool Feature1F20ADCMeasurement::GetSetting(std::uint8_t& value) {
    const auto p = at_least(kit::request(*this, {.function = kGetSetting}), 1);
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 0);
    return true;
}

bool Feature1F20ADCMeasurement::SetSetting(std::uint8_t value) {
    return kit::request(*this, {.function = kSetSetting, .params = {value}}).has_value();
}

bool Feature1F20ADCMeasurement::GetOptions(std::uint32_t& mask, bool& option) {
    // Without options support no request is sent and both outputs keep their old values.
    if (!has_options()) {
        return false;
    }
    const auto p = at_least(kit::request(*this, {.function = kGetOptions}), 2);
    if (!p) {
        return false;
    }
    mask = payload::u8(*p, 0);
    // Byte 0 is a mask of the options the reply carries. option is written only when bit 0 is set,
    // so with mask 0 the caller's option keeps its old value while mask is still written.
    if ((mask & 0x01) != 0) {
        option = (payload::u8(*p, 1) & 0x01) != 0;
    }
    return true;
}

bool Feature1F20ADCMeasurement::SetOption(std::int32_t which, std::uint8_t value) {
    // Any other option number, or a device without options, fails before anything is sent.
    if (!has_options() || which != kTheOption) {
        return false;
    }
    return kit::request(*this, {.function = kSetOption, .params = {Byte{1}, value}}).has_value();
}

void Feature1F20ADCMeasurement::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    // Events other than 0, and payloads under four bytes, are dropped without a report.
    if (event_index != 0 || payload.size() < 4) {
        return;
    }
    kit::publish(*this, &Report::onStatusChange,
                 "IFeature1F20ADCMeasurement::Report::onStatusChange", decode_state(payload));
}

} // namespace portix
