#include "legacy_driver/devices/CDeviceProperties.hpp"

#include "legacy_driver/math/MulDiv.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Gains are per 10000 and at most 15000 x 15000 / 10000 in practice; a
// caller value beyond the signed range is taken as the largest one rather
// than turning negative in the 32-bit scaling.
int32_t ToScalar(uint32_t v) {
    return v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
               ? std::numeric_limits<int32_t>::max()
               : static_cast<int32_t>(v);
}

uint32_t ScaleGain(uint32_t a, uint32_t b) {
    const int32_t r = Kestle::MulDiv(ToScalar(a), ToScalar(b), CDeviceProperties::kFullScale);
    // MulDiv answers -1 when the result does not fit; the largest gain is meant.
    return r < 0 ? static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                 : static_cast<uint32_t>(r);
}

} // namespace

CDeviceProperties* CDeviceProperties::CreateDefault() {
    return new (std::nothrow) CDeviceProperties();
}

void CDeviceProperties::Reset(uint32_t id) {
    m_id = id;
    m_rumbleMixMode = 0;
    m_rumbleMixThreshold = kDefaultRumbleMixThreshold;
    m_changeTime = 0;
    m_centringLevel = 100;
    m_damperStrength = kFullScale;
    m_centringStrength = kFullScale;
    m_centringEnabled = 0;
    m_rumbleSpringInvert = 0;
    m_rumbleSpringSwap = 0;
    m_rumbleSpringBias0 = 0;
    m_rumbleSpringBias1 = 0;
    m_enabled = 1;
    m_curveThreshold = kFullScale;
    m_strength = kFullScale;
    m_effectiveGain = ScaleGain(m_gain, kFullScale);
    static constexpr uint8_t defaultTable[6] = {0, 4, 7, 0, 100, 150};
    std::memcpy(m_centringTable, defaultTable, sizeof m_centringTable);
    m_outputRange[0] = 0;
    m_outputRange[1] = 255;
    m_damperGain = kFullScale;
    m_springGain = kFullScale;
    m_springStrength = kFullScale;
    m_outputReportId = 0;
    m_gain = kFullScale;
    m_effectiveGain = ScaleGain(kFullScale, m_strength);
    m_springGain = ScaleGain(m_effectiveGain, m_springStrength);
    m_damperGain = ScaleGain(m_effectiveGain, m_damperStrength);
    Recompute();
}

void CDeviceProperties::Recompute() {
    m_springGain = ScaleGain(m_effectiveGain, m_springStrength);
    m_damperGain = ScaleGain(m_effectiveGain, m_damperStrength);

    double k = 1.0;
    // The threshold must stay below 15000 (the divisor); a model or caller
    // value at or above it leaves the curve straight instead of dividing by
    // zero or bending it the wrong way.
    if (m_effectiveGain >= m_curveThreshold && m_curveThreshold < kStrengthLimit)
        k = 1.0 + 3.0 * (static_cast<double>(m_effectiveGain) - m_curveThreshold) /
                      (double{kStrengthLimit} - m_curveThreshold);
    const double e = 1.0 / k;
    for (int i = 0; i < 128; ++i)
        m_curve[i] = static_cast<int32_t>(std::pow(i / 127.0, e) * 127.0 + 0.5);
}

void CDeviceProperties::SetGain(uint32_t gain) {
    m_gain = gain;
    m_effectiveGain = ScaleGain(gain, m_strength);
}

void CDeviceProperties::SetStrength(uint32_t strength) {
    m_strength = strength;
    m_effectiveGain = ScaleGain(m_gain, strength);
}

int32_t CDeviceProperties::ApplyCurve(int32_t v) const {
    // Callers clamp first; the clamp here keeps a stray value from reading
    // outside the table.
    if (v > 127)
        v = 127;
    if (v < -127)
        v = -127;
    return v >= 0 ? m_curve[v] : -m_curve[-v];
}

void CDeviceProperties::SetCentringTable(const uint8_t (&table)[6]) {
    std::memcpy(m_centringTable, table, sizeof m_centringTable);
}
