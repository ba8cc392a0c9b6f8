#pragma once

#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Multi platform (0x4531): an information block, per-index platform
// descriptors and settings, and platform changes with three values.
class IIFeature4531MultiPlatform {
public:
    class Report {
    public:
        virtual void onPlatformChangeEvent(short /*first*/, short /*second*/, short /*third*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature4531MultiPlatform() = default;
    // Outputs may be null. `first` is a signed 16-bit value, the others bytes.
    virtual bool GetFeatureInfo(int* first, short* second, short* third, short* fourth,
                                short* fifth, short* sixth) = 0;
    // The whole reply, at least 16 bytes.
    virtual bool GetPlatformDescriptor(unsigned char index, std::vector<Byte>* descriptor) = 0;
    virtual bool GetPlatformSetting(unsigned char index, short* v0, short* v1, short* v2, short* v3,
                                    short* v4, short* v5) = 0;
    virtual bool SetPlatformSetting(unsigned char index, unsigned char value) = 0;
};

class IFeature4531MultiPlatform : public IIFeature4531MultiPlatform,
                                  public Producer<IIFeature4531MultiPlatform::Report> {
public:
    ~IFeature4531MultiPlatform() override = default;
};

} // namespace portix
