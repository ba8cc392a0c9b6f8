#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Microphone polar pattern (0x8330): the pickup patterns the device supports,
// the current one, and its changes.
class IIFeature8330MicrophonePolarPattern {
public:
    // Device bytes 1 to 4; every other byte is Unknown.
    enum class PolarPattern : std::uint16_t {
        Unknown = 0,
        Cardioid_Stereo = 1,
        Cardioid_Mono = 2,
        Bidirectional = 3,
        Omnidirectional = 4,
    };

    class Report {
    public:
        virtual void onMicPolarPatternChanged(PolarPattern) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8330MicrophonePolarPattern() = default;
    // Appends one pattern per set bit of the device's mask.
    virtual bool getSupportedPolarPatterns(std::vector<PolarPattern>& patterns) = 0;
    virtual bool getPolarPattern(PolarPattern& pattern) = 0;
    // Sends the low byte of `pattern`; `result` is the pattern the device reports back.
    virtual bool setPolarPattern(int pattern, PolarPattern& result) = 0;
    virtual std::string polarPatternName(PolarPattern pattern) = 0;
    virtual unsigned int polarPatternValue(PolarPattern pattern) = 0;
    virtual PolarPattern toPolarPattern(Byte value) = 0;
};

class IFeature8330MicrophonePolarPattern
    : public IIFeature8330MicrophonePolarPattern,
      public Producer<IIFeature8330MicrophonePolarPattern::Report> {
public:
    ~IFeature8330MicrophonePolarPattern() override = default;
};

} // namespace portix
