/*
 * Maps the operating range calls onto wheel functions. Function 0 returns three big-endian 16-bit
 * values (minimum, maximum and a third one), function 1 reads the current range and function 2
 * writes it. A write is first checked against the minimum and maximum, and event-0 reports are
 * passed on as operatingRangeUpdated.
 */
#include "features/wheel/Feature8138OperatingRange.hpp"

#include "features/framework/FeatureKit.hpp"
#include "features/wheel/WheelValueCalls.hpp"

namespace portix {

Feature8138OperatingRange::Feature8138OperatingRange(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8138OperatingRange::getInfo(std::uint16_t* minimum, std::uint16_t* maximum,
                                        std::uint16_t* third) {
    // The bounds do not change while the wheel is attached.
    const auto p =
        kit::request(*this, {.function = 0, .cache_mode = kit::kCacheable, .min_length = 6});
    // A min_length of 6 makes a shorter answer fail, so the reads at offsets 0, 2 and 4 stay
    // inside it. Null output pointers are passed to kit::output as they are.
    if (!p) {
        return false;
    }
    kit::output(minimum, payload::be16(*p, 0));
    kit::output(maximum, payload::be16(*p, 2));
    kit::output(third, payload::be16(*p, 4));
    return true;
}

bool Feature8138OperatingRange::getOperatingRange(std::uint16_t* value) {
    return wheel_value::get_be16(*this, 1, value);
}

bool Feature8138OperatingRange::setOperatingRange(std::uint16_t value) {
    // The bounds are inclusive. With a minimum of 40 and a maximum of 900, both 40 and 900 are
    // sent, while 39 fails without any set request.
    std::uint16_t minimum = 0;
    std::uint16_t maximum = 0;
    IIFeature8138OperatingRange& self = *this;
    if (!self.getInfo(&minimum, &maximum, nullptr)) {
        return false;
    }
    if (value < minimum || value > maximum) {
        return false;
    }
    return wheel_value::set_be16(*this, 2, value);
}

void Feature8138OperatingRange::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    // A report with any event index other than 0, or with fewer than two bytes, is ignored.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::operatingRangeUpdated,
                 "feature8138OperatingRange::report::operatingRangeUpdated",
                 payload::be16(payload, 0));
}

} // namespace portix
