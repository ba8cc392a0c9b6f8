#pragma once

// Extended adjustable report rate (0x8061): report rates up to 8 kHz as rate
// codes per connection type, and an event when the device changes its rate.

#include <cstdint>
#include <map>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8061ExtendedAdjustableReportRate {
public:
    // The device's connection-type codes, passed through unchanged.
    enum ConnectionType : std::uint8_t {};
    // Rate codes 0 (125 Hz) to 6 (8 kHz); other device bytes pass through too.
    enum ReportRate : std::uint8_t {};

    class Event {
    public:
        virtual void ReportRateInfoEvent(ConnectionType /*type*/, ReportRate /*rate*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8061ExtendedAdjustableReportRate() = default;
    // `list` may be null: the request is made and checked, the value dropped.
    virtual bool GetReportRateList(ConnectionType type, Byte* list) = 0;
    virtual bool GetCurrentReportRateList(Byte* list) = 0;
    virtual bool GetReportRate(ConnectionType type, ReportRate& rate) = 0;
    virtual bool SetReportRate(const ReportRate& rate) = 0;
};

class IFeature8061ExtendedAdjustableReportRate
    : public IIFeature8061ExtendedAdjustableReportRate,
      public Producer<IIFeature8061ExtendedAdjustableReportRate::Event> {
public:
    ~IFeature8061ExtendedAdjustableReportRate() override = default;
};

// Display names of the rate codes; each ends in one blank, part of the name.
extern const std::map<std::uint8_t, const char*> reportRateNames;

} // namespace portix
