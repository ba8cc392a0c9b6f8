#pragma once

// Mode status (0x8090): a gaming device's mode status bytes and its status
// reports, passed through unchanged.

#include <array>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8090ModeStatus {
public:
    class Report {
    public:
        virtual void onStatusReport(Byte /*b0*/, Byte /*b1*/, Byte /*b2*/, Byte /*b3*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8090ModeStatus() = default;
    virtual bool GetModeStatus(std::array<Byte, 2>& status) = 0;
    virtual bool SetModeStatus(const std::array<Byte, 4>& request) = 0;
    virtual bool GetModeStatusInfo(std::array<Byte, 2>& info) = 0;
};

class IFeature8090ModeStatus : public IIFeature8090ModeStatus,
                               public Producer<IIFeature8090ModeStatus::Report> {
public:
    ~IFeature8090ModeStatus() override = default;
};

} // namespace portix
