/*
 * Implements the brake-force feature through the wheel_value helpers: function 0 reads an info
 * byte, functions 1 and 2 read and write the maximum load point as a big-endian 16-bit value, and
 * event 0 publishes a changed load point.
 */
#include "features/wheel/Feature8134BrakeForce.hpp"

#include "features/framework/FeatureKit.hpp"
#include "features/wheel/WheelValueCalls.hpp"

namespace portix {

Feature8134BrakeForce::Feature8134BrakeForce(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8134BrakeForce::getInfo(std::uint8_t* info) {
    // Unlike the center-position info read, this one is not marked cacheable, so each call goes to
    // the wheel.
    return wheel_value::get_u8(*this, 0, info);
}

bool Feature8134BrakeForce::getMaxLoadPoint(std::uint16_t* value) {
    return wheel_value::get_be16(*this, 1, value);
}

bool Feature8134BrakeForce::setMaxLoadPoint(std::uint16_t value) {
    return wheel_value::set_be16(*this, 2, value);
}

void Feature8134BrakeForce::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    // Events other than 0, and payloads shorter than the two load-point bytes, are dropped.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::OnMaxLoadPointChanged,
                 "IFeature8134BrakeForce::Report::OnMaxLoadPointChanged",
                 payload::be16(payload, 0));
}

} // namespace portix
