#pragma once

#include <array>

namespace portix {

// LED state (0x18A1): 30 on/off flags, packed into five bytes on the wire.
class IFeature18A1LEDState {
public:
    struct LedFlags {
        std::array<bool, 30> flags{};
    };

    virtual ~IFeature18A1LEDState() = default;
    virtual bool GetLedFlags0(LedFlags* flags) = 0;
    virtual bool GetLedFlags1(LedFlags* flags) = 0;
    virtual bool SetLedFlags(const LedFlags* flags) = 0;
};

} // namespace portix
