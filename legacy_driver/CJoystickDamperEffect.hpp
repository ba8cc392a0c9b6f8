/*
 * Joystick damper that maps an effect index to one of two reports by its low bit and picks a start
 * or stop command byte for that axis.
 */
#pragma once
#include "legacy_driver/CDamperEffect.hpp"

// Joystick damper: one report per axis (index 0 X, 1 Y).
class CJoystickDamperEffect : public CDamperEffect {
public:
    HRESULT Stop() override;
    uint32_t Update(const CElapsedTime* elapsed) override;

protected:
    uint32_t ReportIndex(uint32_t index) const override { return index & 1; }
    // Even indices use the X commands and odd ones the Y commands.
    uint8_t Command(uint32_t index, bool stop) const override {
        return static_cast<uint8_t>((index & 1) == 0 ? (stop ? 0x23 : 0x21) : (stop ? 0x83 : 0x81));
    }
};
