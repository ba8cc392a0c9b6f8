#include "legacy_driver/effects/periodic/CPeriodicEffect.hpp"

#include "legacy_driver/math/MulDiv.hpp"

#include <algorithm>

namespace {

constexpr uint32_t kPeriodMask = 0xFFFFFF;

// Hundredths of a degree to 256ths of a period.
uint32_t ToPhase(DWORD hundredthsOfDegree) {
    return ((hundredthsOfDegree % 36000) * 256) / 36000;
}

} // namespace

HRESULT CPeriodicEffect::Start(uint32_t mode, uint32_t iterations) {
    const HRESULT result = CEffect::Start(mode, iterations);
    m_phaseAccumulator = m_hasPeriodic ? m_periodic.dwPhase * 65536u : 0;
    return result;
}

HRESULT CPeriodicEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    // Only a block brought by this call is converted; a block converted
    // earlier is never converted a second time.
    DIPERIODIC given{};
    const bool newBlock = (flags & DIEP_TYPESPECIFICPARAMS) && eff != nullptr &&
                          eff->lpvTypeSpecificParams != nullptr &&
                          eff->cbTypeSpecificParams >= sizeof(DIPERIODIC);
    if (newBlock)
        std::memcpy(&given, eff->lpvTypeSpecificParams, sizeof given);

    int32_t phaseChange = 0;
    if (newBlock && m_hasPeriodic)
        phaseChange =
            static_cast<int32_t>(ToPhase(given.dwPhase)) - static_cast<int32_t>(m_periodic.dwPhase);

    const HRESULT result = CEffect::SetParameters(flags, eff);
    if (!newBlock)
        return result;

    m_periodic.dwMagnitude = std::min<DWORD>(given.dwMagnitude, DI_FFNOMINALMAX);
    m_periodic.lOffset = std::clamp<LONG>(given.lOffset, -DI_FFNOMINALMAX, DI_FFNOMINALMAX);
    m_periodic.dwPhase = ToPhase(given.dwPhase);
    if (given.dwPeriod == INFINITE) {
        m_periodic.dwPeriod = INFINITE;
    } else {
        m_periodic.dwPeriod = given.dwPeriod / 1000;
        if (m_periodic.dwPeriod < 16) {
            m_periodic.dwPeriod = 16;
            m_periodic.dwPhase = 64;
        } else if (m_periodic.dwPeriod < 24) {
            m_periodic.dwPhase = 64;
        }
    }
    m_hasPeriodic = true;

    if (phaseChange != 0)
        m_phaseAccumulator += static_cast<uint32_t>(phaseChange) * 65536u;
    return result;
}

uint32_t CPeriodicEffect::Update(const CElapsedTime* elapsed) {
    const uint32_t result = CEffect::Update(elapsed);
    if (!m_playing || m_remainingStartDelay != 0 || !m_hasPeriodic)
        return result;

    // In 64 bits: a step of 256 ms or more (after a pause, say) must not wrap
    // around and land on a wrong phase. Only the position within the period
    // is kept.
    const uint32_t t = elapsed != nullptr ? elapsed->milliseconds : 0;
    if (t != m_stepElapsed || m_periodic.dwPeriod != m_stepPeriod) {
        m_stepElapsed = t;
        m_stepPeriod = m_periodic.dwPeriod;
        m_step = m_stepPeriod == INFINITE ? 0 : (uint64_t{t} << 24) / m_stepPeriod;
    }
    m_phaseAccumulator = static_cast<uint32_t>((m_phaseAccumulator + m_step) & kPeriodMask);

    const int32_t w = Waveform();
    const int32_t m = ApplyEnvelope(static_cast<int32_t>(m_periodic.dwMagnitude));
    const int32_t v =
        Kestle::MulDivBy<DI_FFNOMINALMAX>(Kestle::MulDivBy<1024>(w, m), EffectGain()) +
        m_periodic.lOffset;
    SplitForce(v);
    return result;
}

bool CPeriodicEffect::GetPeriodic(DIPERIODIC& out) const {
    out = m_periodic;
    return m_hasPeriodic;
}
