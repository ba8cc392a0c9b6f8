/*
 * Base of the simulated effects. It keeps a DIEFFECT copy whose pointers aim at owned storage,
 * runs timing for start delay, duration and iterations, and turns a magnitude into X/Y force.
 * SetParameters copies only the fields its flags name, turning times into milliseconds, then
 * refreshes the pointers and the cached direction unit. Update advances the timing by the elapsed
 * milliseconds. Subclasses read their block, shape it with ApplyEnvelope and split it by polar
 * angle or direction unit. Start resets the timers, and the last iteration ends in Stop.
 */
#include "legacy_driver/effects/CEffect.hpp"

#include "legacy_driver/effects/EffectTables.hpp"
#include "legacy_driver/effects/conditions/ConditionRouting.hpp"
#include "legacy_driver/math/MulDiv.hpp"

#include <algorithm>
#include <cmath>

namespace {

// Keeps magnitudes within plus or minus kMagnitudeLimit before they are multiplied by table or
// unit values.
int32_t CapMagnitude(int32_t m) {
    return std::clamp(m, -CEffect::kMagnitudeLimit, CEffect::kMagnitudeLimit);
}

// Takes bits 8 to 23 of a DirectInput object id, the instance field. This file uses it as the axis
// index, with instance 0 taken as X.
uint32_t InstanceOf(DWORD objectId) {
    return (objectId >> 8) & 0xFFFF;
}

} // namespace

// The tables must exist before any split. With no axes yet, UnitOf gives the unit (0, 1024).
CEffect::CEffect() {
    EffectTables::Ensure();
    m_directionUnit = UnitOf(true);
}

CEffect::~CEffect() = default;

// INFINITE passes through unchanged; any other value truncates, so 1500 µs becomes 1 ms and 999 µs
// becomes 0.
uint32_t CEffect::ToMilliseconds(uint32_t microseconds) {
    return microseconds == INFINITE ? INFINITE : microseconds / 1000;
}

// Must run after any change to the owned arrays, block or envelope, because assign may reallocate
// and m_effect must not keep the old addresses.
void CEffect::SyncPointers() {
    m_effect.rgdwAxes = m_axes.empty() ? nullptr : m_axes.data();
    m_effect.rglDirection = m_directions.empty() ? nullptr : m_directions.data();
    m_effect.lpEnvelope = m_hasEnvelope ? &m_envelope : nullptr;
    m_effect.lpvTypeSpecificParams = m_typeSpecific.empty() ? nullptr : m_typeSpecific.data();
    m_effect.cbTypeSpecificParams = static_cast<DWORD>(m_typeSpecific.size());
}

uint32_t CEffect::IsPlaying() {
    return m_playing;
}

// The mode is ignored. A start zeroes elapsed time, reloads the stored start delay (already in
// milliseconds) and clears the flag that Update reads to decide on its final pause.
HRESULT CEffect::Start(uint32_t /*mode*/, uint32_t iterations) {
    m_playing = 1;
    m_updatedSinceStart = 0;
    m_elapsed = 0;
    m_remainingStartDelay = static_cast<int32_t>(m_effect.dwStartDelay);
    m_remainingIterations = iterations;
    return S_OK;
}

HRESULT CEffect::Stop() {
    m_playing = 0;
    return S_OK;
}

// dwSize and dwFlags are copied on every call; other fields only when their flag is set. A bad
// axis or direction array sets E_INVALIDARG, but the other fields of the call are still applied.
HRESULT CEffect::SetParameters(uint32_t flags, const DIEFFECT* eff) {
    if (eff == nullptr)
        return E_INVALIDARG;
    HRESULT result = S_OK;
    m_effect.dwSize = eff->dwSize;
    m_effect.dwFlags = eff->dwFlags;

    if (flags & DIEP_STARTDELAY)
        m_effect.dwStartDelay = ToMilliseconds(eff->dwStartDelay);
    if (flags & DIEP_DURATION)
        m_effect.dwDuration = ToMilliseconds(eff->dwDuration);
    if (flags & DIEP_SAMPLEPERIOD)
        m_effect.dwSamplePeriod = ToMilliseconds(eff->dwSamplePeriod);
    if (flags & DIEP_TRIGGERREPEATINTERVAL)
        m_effect.dwTriggerRepeatInterval = ToMilliseconds(eff->dwTriggerRepeatInterval);
    if (flags & DIEP_GAIN)
        m_effect.dwGain = eff->dwGain;
    if (flags & DIEP_TRIGGERBUTTON)
        m_effect.dwTriggerButton = eff->dwTriggerButton;

    if (flags & DIEP_ENVELOPE) {
        if (eff->lpEnvelope == nullptr) {
            m_hasEnvelope = false;
        } else {
            std::memcpy(&m_envelope, eff->lpEnvelope, sizeof m_envelope);
            // Levels are capped to DI_FFNOMINALMAX. Times are converted and held at least 1 ms, so
            // ApplyEnvelope never divides by zero.
            m_envelope.dwAttackLevel = std::min<DWORD>(m_envelope.dwAttackLevel, DI_FFNOMINALMAX);
            m_envelope.dwFadeLevel = std::min<DWORD>(m_envelope.dwFadeLevel, DI_FFNOMINALMAX);
            m_envelope.dwAttackTime = std::max<DWORD>(ToMilliseconds(m_envelope.dwAttackTime), 1);
            m_envelope.dwFadeTime = std::max<DWORD>(ToMilliseconds(m_envelope.dwFadeTime), 1);
            m_hasEnvelope = true;
        }
    }

    // The first axis or direction array fixes the number of axes, as
    // DirectInput fixes it: a later array of another length is refused, so
    // both arrays hold cAxes entries (or are absent) and either may be
    // indexed by the other's count.
    const auto countFits = [this](DWORD count) {
        // A zero count never fits. For example, with cAxes already 2, a one-axis array is refused.
        return count != 0 && (m_effect.cAxes == 0 || count == m_effect.cAxes);
    };

    if (flags & DIEP_AXES) {
        if (!countFits(eff->cAxes) || eff->rgdwAxes == nullptr) {
            result = E_INVALIDARG;
        } else {
            m_axes.assign(eff->rgdwAxes, eff->rgdwAxes + eff->cAxes);
            // cAxes is set only when the array was accepted.
            m_effect.cAxes = eff->cAxes;
        }
    }

    if (flags & DIEP_DIRECTION) {
        if (!countFits(eff->cAxes) || eff->rglDirection == nullptr) {
            result = E_INVALIDARG;
        } else {
            const DWORD count = eff->cAxes;
            m_effect.cAxes = count;
            m_directions.assign(eff->rglDirection, eff->rglDirection + count);
            if (m_effect.dwFlags & DIEFF_POLAR) {
                // Hundredths of a degree become an angle in 256 steps: 9000 gives 64 and 27000
                // gives 192.
                m_directions[0] = ((m_directions[0] % 36000) * 256) / 36000;
            } else if ((m_effect.dwFlags & DIEFF_CARTESIAN) && !m_axes.empty() && count >= 2) {
                // Put the X entry first and the Y entry second whatever order
                // the axes were given in. The axes of this call name the
                // entries; without them the effect's own axes do.
                const DWORD* axes = eff->rgdwAxes != nullptr ? eff->rgdwAxes : m_axes.data();
                const DWORD axisCount =
                    eff->rgdwAxes != nullptr ? count : static_cast<DWORD>(m_axes.size());
                // Entry i takes the caller's direction at the instance index of axis i. For
                // example, axes (Y, X) with directions {a, b} give {b, a}. An entry whose instance
                // is not below count keeps the value it had.
                for (DWORD i = 0; i < count && i < axisCount; ++i) {
                    const uint32_t k = InstanceOf(axes[i]);
                    if (k < count)
                        m_directions[i] = eff->rglDirection[k];
                }
            }
        }
    }

    // The block is copied raw. A null pointer or zero size keeps the previous block.
    if ((flags & DIEP_TYPESPECIFICPARAMS) && eff->lpvTypeSpecificParams != nullptr &&
        eff->cbTypeSpecificParams != 0) {
        const auto* block = static_cast<const uint8_t*>(eff->lpvTypeSpecificParams);
        m_typeSpecific.assign(block, block + eff->cbTypeSpecificParams);
    }

    // Pointers and the cached unit are refreshed after every call, including one that returns
    // E_INVALIDARG.
    SyncPointers();
    m_directionUnit = UnitOf(true);

    // DIEP_START restarts with one iteration only after the new parameters are in place.
    if (flags & DIEP_START)
        Start(0, 1);
    return result;
}

// Always returns 1. While stopped or delayed, m_elapsed does not advance. With a delay of 20 and
// ticks of 8 ms, the delay goes 12, 4, 0, and only the next tick adds to elapsed time.
uint32_t CEffect::Update(const CElapsedTime* elapsed) {
    const uint32_t t = elapsed != nullptr ? elapsed->milliseconds : 0;
    if (!m_playing) {
        m_updatedSinceStart = 1;
        return 1;
    }
    if (m_remainingStartDelay != 0) {
        const int64_t left = static_cast<int64_t>(m_remainingStartDelay) - t;
        m_remainingStartDelay = left < 0 ? 0 : static_cast<int32_t>(left);
        m_updatedSinceStart = 1;
        return 1;
    }
    m_elapsed += t;
    // Elapsed time equal to the duration still plays. Past it, an INFINITE count restarts without
    // end, a larger count restarts with one fewer, and the last run stops. The 8 ms pause only
    // happens if an update ran since the latest Start.
    if (m_effect.dwDuration != INFINITE && m_elapsed > m_effect.dwDuration) {
        if (m_remainingIterations == INFINITE) {
            Start(0, INFINITE);
        } else if (m_remainingIterations > 1) {
            Start(0, m_remainingIterations - 1);
        } else {
            // Let the last output of a running effect reach the device before
            // it goes silent.
            if (m_updatedSinceStart == 1)
                Sleep(8);
            Stop();
        }
    }
    m_updatedSinceStart = 1;
    return 1;
}

// Each non-null output is zeroed first, so a caller that sums forces despite E_NOTIMPL adds
// nothing.
HRESULT CEffect::GetForce(int32_t* x, int32_t* y, uint32_t* kind) {
    if (x != nullptr)
        *x = 0;
    if (y != nullptr)
        *y = 0;
    if (kind != nullptr)
        *kind = 0;
    return E_NOTIMPL;
}

uint32_t CEffect::GetLoad() {
    return 0;
}

// The pointer is kept, not the value: SourceGain reads it at each use, so it must stay valid while
// it is set.
void CEffect::SetGainSource(const uint32_t* gain) {
    m_gainSource = gain;
}

void CEffect::SetOwner(CSimThread* owner) {
    m_owner = owner;
}

int32_t CEffect::ApplyEnvelope(int32_t magnitude) {
    if (!m_hasEnvelope)
        return magnitude;
    int64_t a = magnitude < 0 ? -static_cast<int64_t>(magnitude) : magnitude;
    const int64_t t = m_elapsed;
    const int64_t attackLevel = m_envelope.dwAttackLevel;
    const int64_t fadeLevel = m_envelope.dwFadeLevel;
    const uint32_t attackTime = m_envelope.dwAttackTime;
    const uint32_t fadeTime = m_envelope.dwFadeTime;
    const uint32_t duration = m_effect.dwDuration;

    if (t < attackTime) {
        // The shaped value moves linearly from the attack level toward the magnitude. For example,
        // level 0, time 100 and magnitude 8000 give 2000 at t = 25.
        a = attackLevel + Kestle::DivideRounded(t * (a - attackLevel), attackTime);
    } else if (duration != INFINITE) {
        // A fade longer than the duration wraps s around: no fade then.
        const uint32_t s = duration - fadeTime;
        // The fade starts at duration minus fade time. For example, with duration 1000, fade 200,
        // fade level 0 and magnitude 8000, t = 900 gives 4000, and t at or past 1000 gives the
        // fade level.
        if (static_cast<uint32_t>(t) > s) {
            if (static_cast<uint32_t>(t) < duration)
                a = a + Kestle::DivideRounded((t - s) * (fadeLevel - a), fadeTime);
            else
                a = fadeLevel;
        }
    }
    // Envelope levels reach DI_FFNOMINALMAX, so the shaped value is capped again; the sign of the
    // input is restored afterwards.
    a = std::min<int64_t>(a, kMagnitudeLimit);
    return magnitude < 0 ? -static_cast<int32_t>(a) : static_cast<int32_t>(a);
}

// Y uses Qsin of the angle plus 64 of 256, a quarter turn; the angle wraps at 256.
void CEffect::SplitPolar(int32_t magnitude, uint8_t angle, int32_t* x, int32_t* y, int32_t scale) {
    const int32_t m = CapMagnitude(magnitude);
    *x = Kestle::MulDivBy<0x9C4000>(EffectTables::Qsin(angle) * m, scale);
    *y = Kestle::MulDivBy<0x9C4000>(EffectTables::Qsin((angle + 64u) & 255u) * m, scale);
}

// Builds a unit vector scaled to 1024 from the stored directions. With one axis only the sign
// counts, and 0 counts as +1: d = -5 on X gives (-1024, 0). With two axes d0 = 3 and d1 = 4 give
// (614, -819), because Y is negated and INT32_MIN becomes INT32_MAX to stay in range. A zero
// vector or useDirection false gives (0, 1024).
CEffect::DirectionUnit CEffect::UnitOf(bool useDirection) const {
    int32_t dx = 0;
    int32_t dy = 0;
    if (useDirection) {
        if (m_effect.cAxes == 1) {
            int32_t d = m_directions.empty() ? 0 : m_directions[0];
            if (d == 0)
                d = 1;
            const bool onX = m_axes.empty() || InstanceOf(m_axes[0]) == 0;
            dx = onX ? d : 0;
            dy = onX ? 0 : d;
        } else if (m_effect.cAxes == 2 && m_directions.size() >= 2) {
            dx = m_directions[0];
            dy = m_directions[1];
        }
        dy = dy == INT32_MIN ? INT32_MAX : -dy;
    }
    if (dx == 0 && dy == 0)
        dy = 1;
    const float fx = static_cast<float>(dx);
    const float fy = static_cast<float>(dy);
    const float len = std::sqrt(fx * fx + fy * fy);
    if (!(len >= 1.0f))
        return {};
    return {static_cast<int32_t>(fx / len * 1024.0f), static_cast<int32_t>(fy / len * 1024.0f),
            true};
}

void CEffect::SplitCartesian(int32_t magnitude, int32_t* x, int32_t* y, bool useDirection,
                             int32_t scale) {
    const int32_t m = CapMagnitude(magnitude);
    // useDirection picks the unit cached by SetParameters; otherwise the unit is the fixed (0,
    // 1024).
    const DirectionUnit unit = useDirection ? m_directionUnit : UnitOf(false);
    if (!unit.valid) {
        *x = 0;
        *y = 0;
        return;
    }
    *x = Kestle::MulDivBy<0x9C4000>(unit.x * m, scale);
    *y = Kestle::MulDivBy<0x9C4000>(unit.y * m, scale);
}

// Without a source pointer the gain is full, DI_FFNOMINALMAX.
uint32_t CEffect::SourceGain() const {
    return m_gainSource != nullptr ? *m_gainSource : DI_FFNOMINALMAX;
}

// Calls the base SetParameters directly rather than through the virtual. The stored condition
// block is then rescaled by the source gain only when this call brought one, even if the base
// reported an error. *rescaled tells the caller which case happened.
HRESULT CEffect::SetConditionParameters(uint32_t flags, const DIEFFECT* eff, bool* rescaled) {
    const HRESULT result = CEffect::SetParameters(flags, eff);
    const bool given = (flags & DIEP_TYPESPECIFICPARAMS) != 0 && eff != nullptr &&
                       eff->lpvTypeSpecificParams != nullptr && eff->cbTypeSpecificParams != 0;
    if (given)
        ConditionRouting::Rescale(m_effect, SourceGain());
    if (rescaled != nullptr)
        *rescaled = given;
    return result;
}
