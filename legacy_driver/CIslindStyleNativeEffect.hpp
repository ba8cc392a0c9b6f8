#pragma once
#include "legacy_driver/CEffect.hpp"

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
    virtual HRESULT BuildReport(uint32_t axis, const DICONDITION* condition) = 0;

    // The record of an axis (8 bytes for a spring, 4 for a damper).
    const uint8_t* Record(uint32_t axis) const { return m_records[axis & 1].data(); }

protected:
    std::array<std::array<uint8_t, MaxRecordSize>, 2> m_records{};
};
