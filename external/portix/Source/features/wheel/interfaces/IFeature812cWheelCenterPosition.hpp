#pragma once

// Wheel centre position (0x812C): the wheel's current position and the
// position it treats as straight ahead.

#include <cstdint>

namespace portix {

class IIFeature812cWheelCenterPosition {
public:
    virtual ~IIFeature812cWheelCenterPosition() = default;
    // The out-pointers must not be null.
    virtual bool getInfo(std::uint8_t* info) = 0;
    virtual bool getPosition(std::uint16_t* position) = 0;
    virtual bool getCenterPosition(std::uint16_t* center) = 0;
    // On failure the last error is Vxp20InvalidArgument, whatever the cause.
    virtual bool setCenterPosition(std::uint16_t center) = 0;
    // On failure the last error is Vxp20NotAllowed, whatever the cause.
    virtual bool resetCenterPosition() = 0;
};

class IFeature812cWheelCenterPosition : public IIFeature812cWheelCenterPosition {
public:
    ~IFeature812cWheelCenterPosition() override = default;
};

} // namespace portix
