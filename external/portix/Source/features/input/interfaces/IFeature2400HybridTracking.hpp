#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

namespace HybridReporting {

// The tracking state of a hybrid-tracking report, in payload order.
struct SpeedInfo {
    std::uint16_t mode = 0;    // byte 0
    std::int32_t dx0 = 0;      // bytes 1-2, signed
    std::int32_t dy0 = 0;      // bytes 3-4, signed
    std::int32_t dx1 = 0;      // bytes 5-6, signed
    std::int32_t dy1 = 0;      // bytes 7-8, signed
    std::uint16_t speed0 = 0;  // bytes 9-10
    std::uint16_t speed1 = 0;  // bytes 11-12
    std::uint32_t counter = 0; // bytes 14-15
};

} // namespace HybridReporting

// Hybrid tracking (0x2400): two one-byte settings, the tracking state and raw
// data blocks.
class IIFeature2400HybridTracking {
public:
    class Report {
    public:
        virtual void onHybridRawData(const std::vector<Byte>& /*data*/) {}
        virtual void onHybridStateChange(const HybridReporting::SpeedInfo& /*info*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature2400HybridTracking() = default;
    virtual bool GetHybridTracking(bool& enabled) = 0;
    virtual bool SetHybridTracking(unsigned char value) = 0;
    // Only the modes 0, 1 and 255 exist.
    virtual bool GetReportingMode(unsigned int& mode) = 0;
    virtual bool SetReportingMode(unsigned char mode) = 0;
};

class IFeature2400HybridTracking : public IIFeature2400HybridTracking,
                                   public Producer<IIFeature2400HybridTracking::Report> {
public:
    ~IFeature2400HybridTracking() override = default;
};

} // namespace portix
