#pragma once
#include "legacy_driver/effects/CSimulatedEffect.hpp"

#include <windows.h>

#include <dinput.h>

// Spring on a rumble pad: in mode 0 the spring's offset and coefficients set
// the motor strengths; in mode 1 a drifting centre follows the offset and the
// motors feel the distance.
class CRumbleSpringEffect final : public CSimulatedEffect {
public:
    explicit CRumbleSpringEffect(uint32_t springMode);

    // Rescales the conditions by the gain source; unlike the other
    // conditions it waits for the next tick to apply them.
    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;
    uint32_t Update(const CElapsedTime* elapsed) override;

    virtual void ComputeRumble(uint32_t axis, const DICONDITION* condition);
    virtual uint8_t RumbleSpringBias0();
    virtual uint8_t RumbleSpringBias1();
    virtual uint32_t RumbleSpringInvert();
    virtual uint32_t RumbleSpringSwap();

    uint32_t GetSpringMode() const { return m_springMode; }
    int32_t GetCentreX() const { return m_centreX; }
    int32_t GetCentreY() const { return m_centreY; }

private:
    int32_t m_centreX = 0;
    int32_t m_centreY = 0;
    uint32_t m_springMode;
};
