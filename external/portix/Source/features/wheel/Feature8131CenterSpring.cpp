/*
 * Implements the center-spring feature: function 0 reads and function 1 writes the spring value as
 * a big-endian 16-bit number through the wheel_value helpers, and event 0 publishes each new value
 * to listeners.
 */
#include "features/wheel/Feature8131CenterSpring.hpp"

#include "features/framework/FeatureKit.hpp"
#include "features/wheel/WheelValueCalls.hpp"

namespace portix {

Feature8131CenterSpring::Feature8131CenterSpring(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8131CenterSpring::getCenterSpring(std::uint16_t* value) {
    return wheel_value::get_be16(*this, 0, value);
}

bool Feature8131CenterSpring::setCenterSpring(std::uint16_t value) {
    return wheel_value::set_be16(*this, 1, value);
}

void Feature8131CenterSpring::onFeatureReport(unsigned event_index,
                                              const std::vector<Byte>& payload) {
    // Events other than 0, and payloads shorter than the two value bytes, are dropped.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::onCenterSpringUpdated,
                 "feature8131CenterSpring::Event::onCenterSpringUpdated",
                 payload::be16(payload, 0));
}

} // namespace portix
