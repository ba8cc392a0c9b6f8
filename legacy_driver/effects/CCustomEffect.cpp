/*
 * Keeps a custom-force effect's DICUSTOMFORCE block after the base has stored the parameters. The
 * block's sample period is converted from microseconds to milliseconds. Update only runs the base
 * timing.
 */
#include "legacy_driver/effects/CCustomEffect.hpp"

HRESULT CCustomEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    const HRESULT result = CEffect::SetParameters(flags, eff);
    // Convert only a block that this call brought, never one converted before.
    if ((flags & DIEP_TYPESPECIFICPARAMS) && eff != nullptr &&
        eff->lpvTypeSpecificParams != nullptr &&
        eff->cbTypeSpecificParams >= sizeof(DICUSTOMFORCE) && ReadTypeSpecific(m_custom)) {
        // The conversion is in place on the fresh copy, so a block brought by a later call starts
        // again from the caller's microseconds.
        m_custom.dwSamplePeriod = ToMilliseconds(m_custom.dwSamplePeriod);
        m_hasCustom = true;
    }
    return result;
}

uint32_t CCustomEffect::Update(const CElapsedTime* elapsed) {
    return CEffect::Update(elapsed);
}

bool CCustomEffect::GetCustomForce(DICUSTOMFORCE& out) const {
    // out is written either way; before any block arrives it receives the zero-initialised one.
    out = m_custom;
    return m_hasCustom;
}
