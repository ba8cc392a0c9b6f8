/*
 * Maps the torque limit calls onto the shared wheel_value request shapes: function 0 reads an info
 * byte, function 1 reads the 16-bit big-endian limit and function 2 writes it. Wheel reports with
 * event index 0 are passed on to listeners as onTorqueLimitUpdated, carrying the limit from the
 * report's first two bytes.
 */
#include "features/wheel/Feature8136TorqueLimit.hpp"

#include "features/framework/FeatureKit.hpp"
#include "features/wheel/WheelValueCalls.hpp"

namespace portix {

Feature8136TorqueLimit::Feature8136TorqueLimit(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8136TorqueLimit::getInfo(std::uint8_t* info) {
    return wheel_value::get_u8(*this, 0, info);
}

bool Feature8136TorqueLimit::getTorqueLimit(std::uint16_t* value) {
    return wheel_value::get_be16(*this, 1, value);
}

bool Feature8136TorqueLimit::setTorqueLimit(std::uint16_t value) {
    // The value is sent as two big-endian parameter bytes; for example, 1000 goes out as 0x03
    // 0xE8.
    return wheel_value::set_be16(*this, 2, value);
}

void Feature8136TorqueLimit::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    // Only event 0 carries a limit, and a report with any other index or with fewer than two bytes
    // is dropped without notice.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::onTorqueLimitUpdated,
                 "feature8136TorqueLimit::Event::onTorqueLimitUpdated", payload::be16(payload, 0));
}

} // namespace portix
