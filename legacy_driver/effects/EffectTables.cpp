/*
 * Builds the lookup tables once, even when several effects are made at the same time.
 */
#include "legacy_driver/effects/EffectTables.hpp"

#include <cmath>
#include <mutex>

int32_t EffectTables::s_sine[64];
int32_t EffectTables::s_ramp[64];

void EffectTables::Ensure() {
    static std::once_flag built;
    std::call_once(built, [] {
        for (int i = 0; i < 64; ++i) {
            // Entry i is the sine of i 256ths of a circle; entry 63 gives 1023.
            s_sine[i] = static_cast<int32_t>(std::sin(i * 3.141592654 * 0.0078125) * 1024.0);
            s_ramp[i] = (i * 1024) / 63;
        }
    });
}
