#pragma once
#include "legacy_driver/math/MulDiv.hpp"

#include <windows.h>

#include <dinput.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

// Byte values of the native condition reports: coefficients scaled by the
// effect's gain, their 4-bit levels and sign bits, and the spring edges.
struct ConditionLevels {
    int32_t cn; // negative coefficient times the effect gain
    int32_t cp; // positive coefficient times the effect gain

    ConditionLevels(const DICONDITION& c, DWORD effectGain) {
        const auto g = static_cast<int32_t>(std::min<DWORD>(effectGain, DI_FFNOMINALMAX));
        cn = Kestle::MulDiv(c.lNegativeCoefficient, g, DI_FFNOMINALMAX);
        cp = Kestle::MulDiv(c.lPositiveCoefficient, g, DI_FFNOMINALMAX);
    }
    uint8_t sn() const { return cn < 0 ? 1 : 0; }
    uint8_t sp() const { return cp < 0 ? 1 : 0; }

    // 0..15 for a magnitude up to 10000.
    static uint8_t Level(int32_t c) {
        return static_cast<uint8_t>(Kestle::MulDiv(std::abs(c), 15, DI_FFNOMINALMAX) & 0x0F);
    }
    // The device codes 5 and 6 are swapped.
    static uint8_t SwapFiveSix(uint8_t level) { return level == 5 ? 6 : level == 6 ? 5 : level; }
    static uint8_t DamperLevel(int32_t c) {
        return SwapFiveSix(
            static_cast<uint8_t>(Kestle::MulDiv(std::abs(c), 7, DI_FFNOMINALMAX) & 0x0F));
    }
    // Levels 0..7 of the low-resolution joystick spring; gains above 100 %
    // raise the base level.
    static uint8_t LowResLevel(int32_t c, uint32_t gain) {
        const int32_t g = static_cast<int32_t>(std::min<uint32_t>(gain, 0x7FFFFFFF));
        const int32_t base = g > DI_FFNOMINALMAX ? Kestle::MulDiv(g - DI_FFNOMINALMAX, 3, 5000) : 0;
        const int32_t a = std::abs(c);
        if (a < 1000)
            return 0;
        return SwapFiveSix(static_cast<uint8_t>(Kestle::MulDiv(a - 1000, 7 - base, 9000) + base));
    }
};
