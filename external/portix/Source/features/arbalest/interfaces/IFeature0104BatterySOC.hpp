#pragma once

#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Battery state of charge (Arbalest 0x0104): the battery status (three bytes)
// and voltage information (four 16-bit words), passed on uninterpreted, and
// the status changes the device reports by itself. Short replies and events
// read their missing bytes as 0.
class IIFeature0104BatterySOC {
public:
    struct BatteryStatus {
        std::uint32_t statusByte0 = 0;
        std::uint32_t statusByte1 = 0;
        std::uint32_t statusByte2 = 0;
    };
    struct VoltageInfo {
        std::uint32_t voltageWord0 = 0;
        std::uint32_t voltageWord1 = 0;
        std::uint32_t voltageWord2 = 0;
        std::uint32_t voltageWord3 = 0;
    };

    class Event {
    public:
        virtual void onBatteryStatusChange(BatteryStatus /*status*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature0104BatterySOC() = default;
    virtual future<BatteryStatus> getBatteryStatus() = 0;
    virtual future<VoltageInfo> getVoltageInfo() = 0;
};

class IFeature0104BatterySOC : public IIFeature0104BatterySOC,
                               public Producer<IIFeature0104BatterySOC::Event> {
public:
    ~IFeature0104BatterySOC() override = default;
};

} // namespace portix
