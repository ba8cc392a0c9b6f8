/*
 * Holds one device's force settings and the gains that effects read through the address accessors.
 * A gain and a strength, each per 10000, multiply into the effective gain as a × b / 10000, and
 * any overflow is taken as the largest signed value. Recompute then scales the effective gain by
 * the spring and damper strengths and rebuilds the response curve. SetGain and SetStrength refresh
 * only the effective gain, so Recompute must follow before the spring gain, the damper gain or the
 * curve reflect them. The constructor is private and copying is deleted, so objects come only from
 * CreateDefault, which gives nullptr when allocation fails.
 */
#pragma once
#include <cstdint>

// Per-device force settings: gains and user strengths (per 10000), the gains
// derived from them, the 128-entry response curve, centring and rumble
// settings and the per-model output constants. Effects keep pointers to some
// of the gain values, so the object never moves once it is made.
class CDeviceProperties {
public:
    // 100 % of a gain or strength.
    static constexpr uint32_t kFullScale = 10000;
    // The largest user strength a caller may set (150 %).
    static constexpr uint32_t kStrengthLimit = 15000;
    static constexpr uint32_t kDefaultRumbleMixThreshold = 6320;

    static CDeviceProperties* CreateDefault();

    CDeviceProperties(const CDeviceProperties&) = delete;
    CDeviceProperties& operator=(const CDeviceProperties&) = delete;

    // Stores id and sets each setting to a fixed starting value, with gain, strength and curve
    // threshold at 10000, then calls Recompute. The spring and damper gains therefore start at
    // 10000 and the curve starts straight.
    void Reset(uint32_t id);
    // Sets the spring and damper gains to effective gain × strength / 10000, then fills entry i of
    // the curve with round(127 × (i/127)^(1/k)). k is 1 below the curve threshold and rises
    // linearly to 4 at an effective gain of 15000. With threshold 10000 and effective gain 12500,
    // k = 1 + 3 × 2500 / 5000 = 2.5, so entry 32 becomes 73. Entry 0 stays 0 and entry 127 stays
    // 127.
    void Recompute();
    // Gain 8000 with strength 15000 gives an effective gain of 8000 × 15000 / 10000 = 12000.
    void SetGain(uint32_t gain);
    void SetStrength(uint32_t strength);
    // v must lie in -127..127; callers clamp first.
    int32_t ApplyCurve(int32_t v) const;

    uint32_t GetId() const { return m_id; }
    uint32_t GetStrength() const { return m_strength; }
    uint32_t GetGain() const { return m_gain; }
    uint32_t GetEffectiveGain() const { return m_effectiveGain; }
    uint32_t GetSpringGain() const { return m_springGain; }
    uint32_t GetDamperGain() const { return m_damperGain; }
    // Overwrites the derived value directly; the next Recompute replaces it.
    void SetSpringGain(uint32_t v) { m_springGain = v; }
    void SetDamperGain(uint32_t v) { m_damperGain = v; }
    // i must lie in 0..127, because m_curve holds 128 entries.
    int32_t GetCurveEntry(uint32_t i) const { return m_curve[i]; }

    uint32_t GetChangeTime() const { return m_changeTime; }
    void SetChangeTime(uint32_t v) { m_changeTime = v; }
    uint32_t GetCurveThreshold() const { return m_curveThreshold; }
    // The curve threshold, the spring strength and the damper strength act only through Recompute,
    // so a change shows at its next run.
    void SetCurveThreshold(uint32_t v) { m_curveThreshold = v; }
    uint32_t GetCentringLevel() const { return m_centringLevel; }
    void SetCentringLevel(uint32_t v) { m_centringLevel = v; }
    uint32_t GetDamperStrength() const { return m_damperStrength; }
    void SetDamperStrength(uint32_t v) { m_damperStrength = v; }
    uint32_t GetSpringStrength() const { return m_springStrength; }
    void SetSpringStrength(uint32_t v) { m_springStrength = v; }
    uint32_t GetCentringStrength() const { return m_centringStrength; }
    void SetCentringStrength(uint32_t v) { m_centringStrength = v; }
    uint32_t GetCentringEnabled() const { return m_centringEnabled; }
    void SetCentringEnabled(uint32_t v) { m_centringEnabled = v; }
    uint32_t GetEnabled() const { return m_enabled; }
    void SetEnabled(uint32_t v) { m_enabled = v; }
    uint32_t GetRumbleMixMode() const { return m_rumbleMixMode; }
    void SetRumbleMixMode(uint32_t v) { m_rumbleMixMode = v; }
    uint32_t GetRumbleMixThreshold() const { return m_rumbleMixThreshold; }
    void SetRumbleMixThreshold(uint32_t v) { m_rumbleMixThreshold = v; }
    uint8_t GetRumbleSpringBias0() const { return m_rumbleSpringBias0; }
    void SetRumbleSpringBias0(uint8_t v) { m_rumbleSpringBias0 = v; }
    uint8_t GetRumbleSpringBias1() const { return m_rumbleSpringBias1; }
    void SetRumbleSpringBias1(uint8_t v) { m_rumbleSpringBias1 = v; }
    uint32_t GetRumbleSpringInvert() const { return m_rumbleSpringInvert; }
    void SetRumbleSpringInvert(uint32_t v) { m_rumbleSpringInvert = v; }
    uint32_t GetRumbleSpringSwap() const { return m_rumbleSpringSwap; }
    void SetRumbleSpringSwap(uint32_t v) { m_rumbleSpringSwap = v; }
    uint8_t GetOutputReportId() const { return m_outputReportId; }
    void SetOutputReportId(uint8_t v) { m_outputReportId = v; }
    void GetOutputRange(uint8_t& low, uint8_t& high) const {
        low = m_outputRange[0];
        high = m_outputRange[1];
    }
    void SetOutputRange(uint8_t low, uint8_t high) {
        m_outputRange[0] = low;
        m_outputRange[1] = high;
    }
    // Copies all six bytes; the array reference fixes the length.
    void SetCentringTable(const uint8_t (&table)[6]);

    // Gain sources of the effects and the table of SendConfig.
    const uint32_t* EffectiveGainAddress() const { return &m_effectiveGain; }
    const uint32_t* SpringStrengthAddress() const { return &m_springStrength; }
    const uint32_t* SpringGainAddress() const { return &m_springGain; }
    const uint32_t* DamperStrengthAddress() const { return &m_damperStrength; }
    const uint32_t* DamperGainAddress() const { return &m_damperGain; }
    const uint8_t* CentringTableAddress() const { return m_centringTable; }

private:
    CDeviceProperties() = default;

    uint32_t m_id = 0;
    uint32_t m_changeTime = 0;
    // All zero until the first Recompute, so ApplyCurve gives 0 for every input before Reset or
    // Recompute has run.
    int32_t m_curve[128] = {};
    uint32_t m_curveThreshold = kFullScale;
    uint32_t m_strength = kFullScale;
    uint32_t m_gain = kFullScale;
    // m_gain × m_strength / 10000, kept current by SetGain and SetStrength.
    uint32_t m_effectiveGain = kFullScale;
    uint32_t m_springStrength = kFullScale;
    uint32_t m_springGain = kFullScale;
    uint32_t m_damperStrength = kFullScale;
    uint32_t m_damperGain = kFullScale;
    uint32_t m_centringStrength = kFullScale;
    uint32_t m_centringEnabled = 10000;
    uint32_t m_enabled = 1;
    uint32_t m_centringLevel = 10000;
    uint32_t m_rumbleMixMode = 0;
    uint32_t m_rumbleMixThreshold = kDefaultRumbleMixThreshold;
    uint8_t m_rumbleSpringBias0 = 0;
    uint8_t m_rumbleSpringBias1 = 0;
    uint32_t m_rumbleSpringInvert = 0;
    uint32_t m_rumbleSpringSwap = 0;
    uint8_t m_centringTable[6] = {0, 4, 7, 0, 100, 150};
    uint8_t m_outputReportId = 0;
    uint8_t m_outputRange[2] = {0, 255};
};
