#pragma once

#include "core/Producer.hpp"

namespace portix {

// Dual platform (0x4530): the platform byte the keyboard is set up for.
class IIFeature4530DualPlatform {
public:
    class Report {
    public:
        virtual void onPlatformChangeEvent(short /*platform*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature4530DualPlatform() = default;
    // `platform` (may be null) is the byte as an unsigned value, 0 to 255.
    virtual bool GetPlatform(short* platform) = 0;
    virtual bool SetPlatform(unsigned char platform) = 0;
};

class IFeature4530DualPlatform : public IIFeature4530DualPlatform,
                                 public Producer<IIFeature4530DualPlatform::Report> {
public:
    ~IFeature4530DualPlatform() override = default;
};

} // namespace portix
