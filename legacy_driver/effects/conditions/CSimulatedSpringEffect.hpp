#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

#include <windows.h>

#include <dinput.h>

// Spring computed on the host from the axis positions that the simulation
// thread reads from the device (wheels without native springs).
class CSimulatedSpringEffect final : public CSimulatedEffect {
public:
    CSimulatedSpringEffect();

    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    uint32_t Update(const CElapsedTime* elapsed) override;

    // Force of one axis (0 X, 1 Y) for a condition and its dead band.
    int32_t AxisForce(uint32_t axis, const DICONDITION& condition, int32_t lower, int32_t upper);

    // Position p in DirectInput units (-10000..10000) within a calibration.
    static int32_t Position(uint32_t p, uint32_t minimum, uint32_t centre, uint32_t maximum);

    int32_t GetLowerBound(uint32_t i) const { return m_lower[i & 1]; }
    int32_t GetUpperBound(uint32_t i) const { return m_upper[i & 1]; }

private:
    int32_t m_lower[2] = {-1, -1};
    int32_t m_upper[2] = {1, 1};
};
