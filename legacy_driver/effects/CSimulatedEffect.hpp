#pragma once
#include "legacy_driver/effects/CEffect.hpp"

// An effect whose force the host computes; the simulation tick reads it with
// GetForce. Kind 1 marks force effects, kind 0 host-computed conditions.
class CSimulatedEffect : public CEffect {
public:
    HRESULT Stop() override;
    HRESULT GetForce(int32_t* x, int32_t* y, uint32_t* kind) override;
    bool IsSimulated() const override { return true; }

    int32_t GetStoredForceX() const { return m_forceX; }
    int32_t GetStoredForceY() const { return m_forceY; }

protected:
    // The common end of every force Update: split v along the direction.
    void SplitForce(int32_t v);
    // The effect's gain (per 10000) as a scaling factor; DirectInput never
    // passes more than 10000, and a larger value must not turn negative.
    int32_t EffectGain() const;

    int32_t m_forceX = 0;
    int32_t m_forceY = 0;
    uint32_t m_forceKind = 1;
};
