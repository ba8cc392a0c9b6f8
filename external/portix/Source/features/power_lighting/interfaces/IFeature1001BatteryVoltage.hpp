#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Battery voltage (0x1001): the voltage with its flag and state bits, read or
// reported.
class IIFeature1001BatteryVoltage {
public:
    struct BatteryInfo {
        bool fromEvent = false;      // set in every record an event delivers
        std::uint16_t voltage = 0;   // bytes 0-1, big-endian
        bool flag7 = false;          // byte 2 bit 7
        bool flag4 = false;          // byte 2 bit 4
        bool flag3 = false;          // byte 2 bit 3
        std::uint32_t stateBits = 0; // byte 2 bits 0-2
    };

    class Report {
    public:
        virtual void OnBatteryInfoChange(const BatteryInfo& /*info*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1001BatteryVoltage() = default;
};

class IFeature1001BatteryVoltage : public IIFeature1001BatteryVoltage,
                                   public Producer<IIFeature1001BatteryVoltage::Report> {
public:
    ~IFeature1001BatteryVoltage() override = default;
    // Leaves `info.fromEvent` as the caller set it. A reply under 3 bytes
    // fails without a last error of its own.
    virtual bool GetBatteryInfo(BatteryInfo& info) = 0;
    virtual bool CallFunction1() = 0;
};

} // namespace portix
