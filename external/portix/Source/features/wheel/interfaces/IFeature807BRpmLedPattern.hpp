#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace portix {

// The limits of a wheel's RPM LED patterns. A pattern index is valid up to
// patternCount1 + patternCount2.
struct RpmLedPatternInfo {
    std::uint8_t patternCount1 = 0;
    std::uint8_t patternCount2 = 0;
    std::uint8_t maxNameLength = 0;
    std::uint8_t format = 0; // LED value encoding, as 0x807A's
    std::uint8_t ledCount = 0;
};

// RPM LED pattern (0x807B): numbered LED patterns with names. Every pattern
// operation asks the limits anew; every operation is synchronous and returns
// false on failure or when an argument is outside the wheel's limits.
class IIFeature807BRpmLedPattern {
public:
    virtual ~IIFeature807BRpmLedPattern() = default;
    virtual bool GetInfo(RpmLedPatternInfo* info) = 0;
    // Appends the pattern's ledCount values to `values`.
    virtual bool GetPattern(std::uint8_t index, std::uint8_t* option, std::vector<int>* values) = 0;
    virtual bool SetPattern(std::uint8_t index, std::uint8_t option,
                            const std::vector<int>& values) = 0;
    virtual bool GetPatternName(std::uint8_t index, std::string* name) = 0;
    virtual bool SetPatternName(std::uint8_t index, const std::string& name) = 0;
};

class IFeature807BRpmLedPattern : public IIFeature807BRpmLedPattern {
public:
    ~IFeature807BRpmLedPattern() override = default;
};

} // namespace portix
