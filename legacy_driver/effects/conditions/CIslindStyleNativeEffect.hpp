#pragma once
#include "legacy_driver/effects/CEffect.hpp"
#include "legacy_driver/effects/conditions/ConditionLevels.hpp"

#include <array>

// Conditions of the flight-controller joystick: each keeps one small record
// per axis that the flight-controller tick copies into its report; nothing
// is queued.
class CIslindStyleNativeEffect : public CEffect {
public:
    static constexpr uint32_t MaxRecordSize = 8;

    bool IsSimulated() const override { return false; }
    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    uint32_t Update(const CElapsedTime* elapsed) override;
    uint32_t GetLoad() override;

    virtual bool IsDamper() const = 0;
    // Fills the record of an axis (0 X, 1 Y), or zeroes it without condition.
    virtual HRESULT BuildReport(uint32_t axis, const DICONDITION* condition);

    // The record of an axis (8 bytes for a spring, 4 for a damper).
    const uint8_t* Record(uint32_t axis) const { return m_records[axis & 1].data(); }

    // A little-endian 16-bit field of the flight-controller report.
    static void PutInt16(uint8_t* at, int32_t value) {
        at[0] = static_cast<uint8_t>(value & 0xFF);
        at[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }

protected:
    // The bytes of a record after it was zeroed, for a condition at the
    // effect's gain.
    virtual void FillRecord(uint8_t* record, const DICONDITION& condition,
                            const ConditionLevels& levels) = 0;
    // A coefficient scaled by the gain as a signed byte (-127 to 127).
    static uint8_t CoefficientByte(int32_t scaled);
    // The positive saturation on the 16-bit scale of the report.
    static int32_t Saturation(const DICONDITION& condition);

    std::array<std::array<uint8_t, MaxRecordSize>, 2> m_records{};
};
