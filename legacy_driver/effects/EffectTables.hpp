#pragma once
#include <cstdint>

// The quarter-sine and ramp tables (64 entries each, 0 to 1024) that every
// waveform and direction split of the legacy driver reads. They are built
// once, the first time an effect is made, and only read afterwards.
class EffectTables {
public:
    // Builds the tables if they do not exist yet; effects call it when made.
    static void Ensure();

    static int32_t QuarterSine(uint32_t i) { return s_sine[i & 63]; }
    static int32_t Ramp(uint32_t i) { return s_ramp[i & 63]; }
    // Sine of an angle in 256ths of a circle, times 1024 (-1023 to 1023).
    static int32_t Qsin(uint32_t angle) {
        angle &= 255;
        if (angle < 64)
            return s_sine[angle];
        if (angle < 128)
            return s_sine[127 - angle];
        if (angle < 192)
            return -s_sine[angle - 128];
        return -s_sine[255 - angle];
    }

private:
    static int32_t s_sine[64];
    static int32_t s_ramp[64];
};
