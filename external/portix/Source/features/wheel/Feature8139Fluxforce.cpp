/*
 * Exposes two 16-bit gains, KF and FX, as wheel functions 0 and 1 (get and set KF) and 2 and 3
 * (get and set FX), each through the shared wheel_value request shapes. Wheel reports carry the
 * new gain in their first two bytes as a big-endian value; event 0 announces KF and event 1
 * announces FX.
 */
#include "features/wheel/Feature8139Fluxforce.hpp"

#include "features/framework/FeatureKit.hpp"
#include "features/wheel/WheelValueCalls.hpp"

namespace portix {

Feature8139Fluxforce::Feature8139Fluxforce(int feature_id, int feature_index,
                                           std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8139Fluxforce::getGainKF(std::uint16_t* value) {
    return wheel_value::get_be16(*this, 0, value);
}

bool Feature8139Fluxforce::setGainKF(std::uint16_t value) {
    return wheel_value::set_be16(*this, 1, value);
}

bool Feature8139Fluxforce::getGainFX(std::uint16_t* value) {
    return wheel_value::get_be16(*this, 2, value);
}

bool Feature8139Fluxforce::setGainFX(std::uint16_t value) {
    return wheel_value::set_be16(*this, 3, value);
}

void Feature8139Fluxforce::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    // The length check runs for every event index. After the value is decoded, indexes other than
    // 0 and 1 are ignored.
    if (payload.size() < 2) {
        return;
    }
    const std::uint16_t value = payload::be16(payload, 0);
    if (event_index == 0) {
        kit::publish(*this, &Event::onGainKFUpdated,
                     "feature8139Fluxforce::report::onGainKFUpdated", value);
    } else if (event_index == 1) {
        kit::publish(*this, &Event::onGainFXUpdated,
                     "feature8139Fluxforce::report::onGainFXUpdated", value);
    }
}

} // namespace portix
