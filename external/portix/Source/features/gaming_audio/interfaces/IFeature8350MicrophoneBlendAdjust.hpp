#pragma once

#include <cstdint>
#include <string>

#include "core/Producer.hpp"

namespace portix {

// Microphone blend adjust (0x8350): blend levels, and a mode per microphone.
// Selector arguments go out as their low byte; reply bytes come back unchanged.
class IIFeature8350MicrophoneBlendAdjust {
public:
    // Device bytes convert unchanged, so a mode may hold any value 0 to 255;
    // these are the ones with names.
    enum class Mode : std::uint16_t {
        MicrophoneGain = 0,
        HeadphoneVolume = 1,
        SidetoneBlend = 2,
    };

    class Report {
    public:
        virtual void onMicBlendLevelChanged(int, int, int) {}
        virtual void onMicModeChanged(int, Mode) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8350MicrophoneBlendAdjust() = default;
    virtual bool getInfo(unsigned int& value) = 0;
    virtual bool getMicBlendLevel(int mic, int selector, unsigned int& r0, unsigned int& r1,
                                  bool& flag, unsigned int& r3) = 0;
    virtual bool setMicBlendLevel(int mic, int selector, int level, unsigned int& r0,
                                  unsigned int& r1, bool& flag, unsigned int& r2) = 0;
    virtual bool getMicBlendStatus(unsigned int& value) = 0;
    virtual bool getMicBlendPair(int mic, unsigned int& r0, unsigned int& r1) = 0;
    virtual bool getMicMode(int mic, unsigned int& r0, Mode& mode) = 0;
    virtual bool setMicMode(int mic, Mode mode, unsigned int& r0, Mode& result) = 0;
    virtual std::string modeName(int mode) = 0;
};

class IFeature8350MicrophoneBlendAdjust
    : public IIFeature8350MicrophoneBlendAdjust,
      public Producer<IIFeature8350MicrophoneBlendAdjust::Report> {
public:
    ~IFeature8350MicrophoneBlendAdjust() override = default;
};

} // namespace portix
