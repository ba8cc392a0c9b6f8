#pragma once

#include "core/Producer.hpp"

namespace portix {

// Wireless status (0x1D4B): no requests; the device's status event, decoded
// into three flags, each true only for a byte of exactly 1.
class IIFeature1D4BWirelessStatus {
public:
    class Report {
    public:
        virtual void onWirelessStatusEvent(bool /*b0*/, bool /*b1*/, bool /*b2*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1D4BWirelessStatus() = default;
};

class IFeature1D4BWirelessStatus : public IIFeature1D4BWirelessStatus,
                                   public Producer<IIFeature1D4BWirelessStatus::Report> {
public:
    ~IFeature1D4BWirelessStatus() override = default;
};

} // namespace portix
