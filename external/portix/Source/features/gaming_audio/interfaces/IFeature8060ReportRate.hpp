#pragma once

// Report rate (0x8060): the interval between a gaming device's input reports,
// in whole milliseconds (1 to 8).

#include "core/Bytes.hpp"

namespace portix {

class IFeature8060ReportRate {
public:
    virtual ~IFeature8060ReportRate() = default;
    // The device's bit list of the intervals it offers; `list` must not be null.
    virtual bool GetReportRateList(Byte* list) = 0;
    // False (last error Success) when the device answers an interval outside 1..8.
    virtual bool GetReportRate(Byte* rate) = 0;
    // An interval outside 1..8 is refused before anything is sent.
    virtual bool SetReportRate(Byte rate) = 0;
};

} // namespace portix
