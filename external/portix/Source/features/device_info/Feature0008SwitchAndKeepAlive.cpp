/*
 * Queries and sets a device's keep-alive values, sends keep-alive requests, and turns the device's
 * timeout event into an onKeepAliveTimeout notification. Both kinds of 16-bit value travel
 * big-endian. GetKeepAliveInfo reads two of them from bytes 0 to 3, and SetKeepAlive sends one and
 * returns the value the device answers with.
 */
#include "features/device_info/Feature0008SwitchAndKeepAlive.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers, and the event index of the timeout report.
constexpr int kGetInfo = 0;
constexpr int kSetKeepAlive = 1;
constexpr int kKeepAlive = 2;
constexpr unsigned kTimeoutEvent = 0;

} // namespace

Feature0008SwitchAndKeepAlive::Feature0008SwitchAndKeepAlive(int feature_id, int feature_index,
                                                             std::weak_ptr<IDevice> device,
                                                             int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature0008SwitchAndKeepAlive::GetKeepAliveInfo(std::uint16_t* first, std::uint16_t* second) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 4});
    if (!p) {
        return false;
    }
    kit::output(first, payload::be16(*p, 0));
    kit::output(second, payload::be16(*p, 2));
    return true;
}

bool Feature0008SwitchAndKeepAlive::SetKeepAlive(std::uint16_t value, std::uint16_t* result) {
    // Two bytes, high byte first: a value of 0x01F4 goes out as 01 F4.
    std::vector<Byte> params(2);
    payload::put_be16(params, 0, value);
    const auto p =
        kit::request(*this, {.function = kSetKeepAlive, .params = params, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(result, payload::be16(*p, 0));
    return true;
}

bool Feature0008SwitchAndKeepAlive::KeepAlive() {
    return kit::request(*this, {.function = kKeepAlive}).has_value();
}

void Feature0008SwitchAndKeepAlive::onFeatureReport(unsigned event_index,
                                                    const std::vector<Byte>& /*payload*/) {
    // Any other event index is ignored, and the report's payload is never read.
    if (event_index != kTimeoutEvent) {
        return;
    }
    kit::publish(*this, &Event::onKeepAliveTimeout,
                 "IFeature0008SwitchAndKeepAlive::Event::onKeepAliveTimeout");
}

} // namespace portix
