#pragma once

// M-keys (0x8020): how many the device has, its indicator lights, and M-key
// presses as events.

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8020Mkeys {
public:
    class Report {
    public:
        virtual void onButtonReport(const Byte& /*keys*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8020Mkeys() = default;
    virtual bool GetCount(int& count) = 0;
    // 0 clears every indicator; 1, 2 and 3 light one each (bits 0, 1 and 2).
    // Other values are refused before anything is sent.
    virtual bool SetIndicator(int selection) = 0;
};

class IFeature8020Mkeys : public IIFeature8020Mkeys, public Producer<IIFeature8020Mkeys::Report> {
public:
    ~IFeature8020Mkeys() override = default;
};

} // namespace portix
