#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Touchpad raw XY (0x6100): touchpad information, the coordinate mode, a
// five-byte settings block and raw two-finger coordinates.
class IIFeature6100TouchPadRawXY {
public:
    struct TouchPadInfo {
        std::uint16_t word0 = 0;
        std::uint16_t word2 = 0;
        std::uint8_t byte4 = 0;
        std::uint8_t byte5 = 0;
        std::uint8_t byte6 = 0;
        std::uint8_t byte7 = 0;
        std::uint8_t byte8 = 0;
        bool bit9 = false;
        std::uint8_t byte12 = 0;
        std::uint16_t word13 = 0;
        std::uint8_t byte15 = 0;
    };

    // Coordinates are 14-bit two's complement in mode 0x41, else 13-bit with
    // a flag in bit 5 of their high byte.
    struct DualXYData {
        std::uint16_t word0 = 0;
        std::int32_t x1Top = 0;
        std::int32_t y1Top = 0;
        std::int32_t x1 = 0;
        bool x1Flag = false;
        std::int32_t y1 = 0;
        bool y1Flag = false;
        std::int32_t byte6 = 0;
        std::int32_t byte7 = 0;
        std::int32_t high8 = 0;
        std::int32_t x2Top = 0;
        std::int32_t y2Top = 0;
        std::int32_t x2 = 0;
        bool x2Flag = false;
        std::int32_t y2 = 0;
        bool y2Flag = false;
        std::int32_t byte13 = 0;
        std::int32_t byte14 = 0;
        std::int32_t high15 = 0;
        bool flag8Bit0 = false;
        bool flag8Bit1 = false;
        bool flag8Bit2 = false;
        bool flag8Bit3 = false;
        std::int32_t low15 = 0;
    };

    class Report {
    public:
        virtual void onDualXYData(DualXYData /*data*/) {}
        virtual void onModeChanged(unsigned /*softwareId*/) {}
        virtual void onGestureHandledByDevice() {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature6100TouchPadRawXY() = default;
    virtual bool GetTouchPadInfo(TouchPadInfo* info) = 0;
    virtual bool GetMode(std::uint8_t* mode) = 0;
    virtual bool SetMode(std::uint8_t mode) = 0;
    virtual bool GetSettingsBlock(std::vector<Byte>* block) = 0;
    // At least five bytes, sent as they are.
    virtual bool SetSettingsBlock(const std::vector<Byte>& block) = 0;
};

class IFeature6100TouchPadRawXY : public IIFeature6100TouchPadRawXY,
                                  public Producer<IIFeature6100TouchPadRawXY::Report> {
public:
    ~IFeature6100TouchPadRawXY() override = default;
};

} // namespace portix
