#pragma once

// MR key (0x8030): the macro-record key's mode and its presses as events.

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8030MR {
public:
    class Report {
    public:
        virtual void onButtonReport(const bool& /*pressed*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8030MR() = default;
    virtual bool SetMode(Byte mode) = 0;
};

class IFeature8030MR : public IIFeature8030MR, public Producer<IIFeature8030MR::Report> {
public:
    ~IFeature8030MR() override = default;
};

} // namespace portix
