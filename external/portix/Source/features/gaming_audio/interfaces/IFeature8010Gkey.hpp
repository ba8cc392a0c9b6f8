#pragma once

// G-keys (0x8010): how many the device has, and its G-key presses as events.

#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8010Gkey {
public:
    class Report {
    public:
        // The whole event payload, passed on unchanged.
        virtual void onButtonReport(const std::vector<Byte>& /*payload*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8010Gkey() = default;
    virtual bool GetCount(int& count) = 0;
    virtual bool GetWord(int& word) = 0;
    virtual bool SetMode(Byte mode) = 0;
};

class IFeature8010Gkey : public IIFeature8010Gkey, public Producer<IIFeature8010Gkey::Report> {
public:
    ~IFeature8010Gkey() override = default;
};

} // namespace portix
