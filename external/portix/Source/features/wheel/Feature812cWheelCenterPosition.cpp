/*
 * Implements the wheel center-position feature by delegating to the wheel_value helpers. Function
 * 0 reads an info byte, and functions 1 and 2 read the current position and the stored center as
 * big-endian 16-bit values. Function 3 writes the center and function 4 resets it. Only these two
 * writing calls set a last-error code when they fail.
 */
#include "features/wheel/Feature812cWheelCenterPosition.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/wheel/WheelValueCalls.hpp"

namespace portix {

Feature812cWheelCenterPosition::Feature812cWheelCenterPosition(int feature_id, int feature_index,
                                                               std::weak_ptr<IDevice> device,
                                                               int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature812cWheelCenterPosition::getInfo(std::uint8_t* info) {
    // Only this read is marked cacheable; the position reads go to the wheel on every call.
    return wheel_value::get_u8(*this, 0, info, kit::kCacheable);
}

bool Feature812cWheelCenterPosition::getPosition(std::uint16_t* position) {
    return wheel_value::get_be16(*this, 1, position);
}

bool Feature812cWheelCenterPosition::getCenterPosition(std::uint16_t* center) {
    return wheel_value::get_be16(*this, 2, center);
}

bool Feature812cWheelCenterPosition::setCenterPosition(std::uint16_t center) {
    if (!wheel_value::set_be16(*this, 3, center)) {
        // Any failure of the write is recorded as an invalid argument, whatever its cause.
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    return true;
}

bool Feature812cWheelCenterPosition::resetCenterPosition() {
    if (!kit::request(*this, {.function = 4})) {
        // Function 4 takes no parameters; any failure is recorded as not allowed.
        set_last_error_code(ErrorCode::Vxp20NotAllowed);
        return false;
    }
    return true;
}

} // namespace portix
