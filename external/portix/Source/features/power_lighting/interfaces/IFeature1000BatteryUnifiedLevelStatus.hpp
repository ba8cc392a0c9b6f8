#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Battery level status (0x1000): three status bytes, read or reported, and the
// battery's capabilities.
class IIFeature1000BatteryUnifiedLevelStatus {
public:
    class Report {
    public:
        virtual void onBatteryLevelStatus(short /*status0*/, short /*status1*/, short /*status2*/) {
        }
        virtual ~Report() = default;
    };

    virtual ~IIFeature1000BatteryUnifiedLevelStatus() = default;
};

class IFeature1000BatteryUnifiedLevelStatus
    : public IIFeature1000BatteryUnifiedLevelStatus,
      public Producer<IIFeature1000BatteryUnifiedLevelStatus::Report> {
public:
    ~IFeature1000BatteryUnifiedLevelStatus() override = default;
    virtual bool GetBatteryLevelStatus(short* status0, short* status1, short* status2) = 0;
    // Bytes 0 and 1, bytes 2-3 big-endian, byte 4.
    virtual bool GetCapabilities(short* capability0, short* capability1, std::uint32_t* capability2,
                                 std::uint32_t* capability3) = 0;
};

} // namespace portix
