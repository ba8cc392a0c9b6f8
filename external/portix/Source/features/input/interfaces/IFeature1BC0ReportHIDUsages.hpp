#pragma once

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

// HID usage reporting (0x1BC0): which usages of a usage page the device
// reports through the feature, and its usage reports.
class IIFeature1BC0ReportHIDUsages {
public:
    struct UsagePackage {
        unsigned int usagePage = 0;
        std::vector<unsigned> usages;
    };

    class Report {
    public:
        virtual void OnUsageEvent(const UsagePackage& /*package*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1BC0ReportHIDUsages() = default;
    // Asks the device nothing.
    virtual bool Probe() = 0;
    // Sends the usages six to a request; a package (or last chunk) of fewer
    // than two usages is refused without a request.
    virtual bool SetUsages(std::uint8_t selector, UsagePackage package) = 0;
    virtual bool ResetUsages() = 0;
};

class IFeature1BC0ReportHIDUsages : public IIFeature1BC0ReportHIDUsages,
                                    public Producer<IIFeature1BC0ReportHIDUsages::Report> {
public:
    ~IFeature1BC0ReportHIDUsages() override = default;
};

} // namespace portix
