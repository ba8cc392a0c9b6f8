#pragma once

// Legacy axis response curve (0x80A3): a small per-axis curve description and
// the wheel's response to one input value.

#include <cstdint>

namespace portix {

struct LegacyCurveSettings {
    std::int32_t value1 = 0; // one byte on the wire
    std::int32_t value2 = 0;
    std::int32_t value3 = 0;
    bool flag = false;
};

class IFeature80A3LegacyAxisResponseCurve {
public:
    virtual ~IFeature80A3LegacyAxisResponseCurve() = default;
    virtual bool GetAxisCount(int* count) = 0;
    virtual bool GetAxisInfo(std::uint8_t axis, int* first, int* second, int* third,
                             std::uint8_t* fourth) = 0;
    virtual bool GetCurve(std::uint8_t axis, LegacyCurveSettings* settings) = 0;
    virtual bool SetCurve(std::uint8_t axis, const LegacyCurveSettings& settings) = 0;
    virtual bool GetResponse(std::uint8_t axis, std::uint16_t input, int* output) = 0;
};

} // namespace portix
