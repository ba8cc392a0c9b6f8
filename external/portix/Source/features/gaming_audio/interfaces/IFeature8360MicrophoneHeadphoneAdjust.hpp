/*
 * The feature is split into two classes. The first holds four pure-virtual queries, each returning
 * a bool and filling its outputs through unsigned int references, plus a Report whose single hook
 * has an empty default body. The second joins those queries to a Producer of that Report, so one
 * object both answers requests and raises level changes.
 */
#pragma once

#include <vector>

#include "core/Producer.hpp"

namespace portix {

// Microphone and headphone adjust (0x8360): jack levels, and their changes
// with a list of level values.
class IIFeature8360MicrophoneHeadphoneAdjust {
public:
    class Report {
    public:
        virtual void onJackLevelChanged(int, bool, std::vector<int>) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8360MicrophoneHeadphoneAdjust() = default;
    virtual bool getInfo(unsigned int& value) = 0;
    virtual bool getJackInfo(int jack, unsigned int& r0, unsigned int& r1) = 0;
    virtual bool getJackLevel(int jack, int selector, unsigned int& r0, unsigned int& r1,
                              unsigned int& r2, unsigned int& r3) = 0;
    virtual bool setJackLevel(int jack, int selector, int level, unsigned int& r0, unsigned int& r1,
                              unsigned int& r2) = 0;
};

class IFeature8360MicrophoneHeadphoneAdjust
    : public IIFeature8360MicrophoneHeadphoneAdjust,
      public Producer<IIFeature8360MicrophoneHeadphoneAdjust::Report> {
public:
    ~IFeature8360MicrophoneHeadphoneAdjust() override = default;
};

} // namespace portix
