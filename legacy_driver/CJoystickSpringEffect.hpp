#pragma once
#include "legacy_driver/CSpringEffect.hpp"

// Joystick spring: one report per axis (index 0 X, 1 Y).
class CJoystickSpringEffect : public CSpringEffect {
public:
    HRESULT Stop() override;
    uint32_t Update(const CElapsedTime* elapsed) override;

protected:
    uint32_t ReportIndex(uint32_t index) const override { return index & 1; }
    // Dead-band edges in 256ths of the axis range, 0..255.
    static void Edges(const DICONDITION& c, uint32_t minimum, uint32_t centre, uint32_t maximum,
                      uint8_t& lower, uint8_t& upper);
    uint8_t Command(uint32_t index, bool stop) const override {
        return static_cast<uint8_t>((index & 1) == 0 ? (stop ? 0x23 : 0x21) : (stop ? 0x83 : 0x81));
    }
};
