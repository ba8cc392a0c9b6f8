#pragma once

// Latency monitoring (0x8111): configured with six ascending limits; reports
// latency events of eight 16-bit values.

#include <array>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8111LatencyMonitoring {
public:
    struct LatencyEventInfo {
        std::uint16_t value0 = 0;
        std::uint16_t value1 = 0;
        std::uint16_t value2 = 0;
        std::uint16_t value3 = 0;
        std::uint16_t value4 = 0;
        std::uint16_t value5 = 0;
        std::uint16_t value6 = 0;
        std::uint16_t value7 = 0;
    };

    class Report {
    public:
        virtual void onLatencyEvent(const LatencyEventInfo& /*info*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8111LatencyMonitoring() = default;
    virtual bool GetMonitoringState(std::array<Byte, 3>& state) = 0;
    // Enabling takes exactly six limits; every list must be strictly ascending
    // and hold at most six. Only the low byte of each limit is sent.
    virtual bool SetMonitoring(bool enable, Byte setting, const std::vector<uint32_t>& limits) = 0;
};

class IFeature8111LatencyMonitoring : public IIFeature8111LatencyMonitoring,
                                      public Producer<IIFeature8111LatencyMonitoring::Report> {
public:
    ~IFeature8111LatencyMonitoring() override = default;
};

} // namespace portix
