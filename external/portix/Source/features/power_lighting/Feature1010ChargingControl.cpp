/*
 * Reads and sets one charging-control byte on the device. Each direction is a single blocking
 * request whose function number picks get or set, and the outcome comes back as a bool.
 */
#include "features/power_lighting/Feature1010ChargingControl.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Request function numbers: 0 reads the control byte and 1 writes it.
constexpr int kGetControl = 0;
constexpr int kSetControl = 1;

} // namespace

Feature1010ChargingControl::Feature1010ChargingControl(int feature_id, int feature_index,
                                                       std::weak_ptr<IDevice> device,
                                                       int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// The reply must be at least two bytes long, or the call fails. On failure value is left
// untouched; on success it takes reply byte 0.
bool Feature1010ChargingControl::GetChargingControl(std::uint8_t& value) {
    // Byte 1 belongs to the reply although nothing reads it.
    const auto p = kit::request(*this, {.function = kGetControl, .min_length = 2});
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 0);
    return true;
}

// Sends the byte as the only parameter. Success means only that the request completed, since the
// reply is not read.
bool Feature1010ChargingControl::SetChargingControl(std::uint8_t value) {
    return kit::request(*this, {.function = kSetControl, .params = {value}}).has_value();
}

} // namespace portix
