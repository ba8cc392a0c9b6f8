#pragma once

#include "core/Producer.hpp"

namespace portix {

// Jack detection (0x8320): the state of the audio jacks as two bytes, on
// request and when it changes.
class IIFeature8320JackDetection {
public:
    class Report {
    public:
        virtual void onJackChange(short, short) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8320JackDetection() = default;
    virtual bool getJackState(short& first, short& second) = 0;
};

class IFeature8320JackDetection : public IIFeature8320JackDetection,
                                  public Producer<IIFeature8320JackDetection::Report> {
public:
    ~IFeature8320JackDetection() override = default;
};

} // namespace portix
