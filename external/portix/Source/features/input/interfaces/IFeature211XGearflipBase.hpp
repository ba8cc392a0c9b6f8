#pragma once

#include <cstdint>

namespace portix {

// The wheel mode-shift setting shared by 0x2110 and 0x2111: a mode byte, a
// mode value and (0x2111 only) a torque value, with 0x2111's capabilities.
class IFeature211XGearflipBase {
public:
    virtual ~IFeature211XGearflipBase() = default;
    virtual bool GetCapabilities(bool* flag, std::uint8_t* value0, std::uint8_t* value1,
                                 std::uint8_t* value2) = 0;
    virtual bool GetMode(std::uint32_t* mode, std::uint8_t* modeValue,
                         std::uint8_t* torqueValue) = 0;
    // Only the mode's low byte is sent; the device's echo fills the outputs.
    virtual bool SetMode(std::uint32_t mode, std::uint8_t modeValue, std::uint8_t torqueValue,
                         std::uint32_t* outMode, std::uint8_t* outModeValue,
                         std::uint8_t* outTorqueValue) = 0;
};

} // namespace portix
