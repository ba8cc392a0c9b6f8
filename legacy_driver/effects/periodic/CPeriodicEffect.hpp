#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

// The periodic effects (square, sine, triangle, sawtooth up and down). The
// phase accumulator holds the position within the period in its low 24 bits
// (0x1000000 is one period); bits 16 to 23 are the phase in 256ths.
class CPeriodicEffect : public CSimulatedEffect {
public:
    HRESULT Start(uint32_t mode, uint32_t iterations) override;
    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    uint32_t Update(const CElapsedTime* elapsed) override;
    // The waveform at the current accumulator, -1024 to 1024.
    virtual int32_t Waveform() = 0;

    // The block as held: magnitude 0..10000, offset -10000..10000, phase in
    // 256ths, period in milliseconds (at least 16, or INFINITE).
    bool GetPeriodic(DIPERIODIC& out) const;
    uint32_t GetPhaseAccumulator() const { return m_phaseAccumulator; }

protected:
    uint32_t Phase() const { return (m_phaseAccumulator >> 16) & 0xFF; }

    uint32_t m_phaseAccumulator = 0;

private:
    DIPERIODIC m_periodic{};
    bool m_hasPeriodic = false;
    // The accumulator step for an elapsed time and period: both rarely
    // change from tick to tick, and the step costs a 64-bit division.
    uint32_t m_stepElapsed = 0;
    uint32_t m_stepPeriod = INFINITE;
    uint64_t m_step = 0;
};
