/*
 * Builds a DIEFFECT step by step for driver tests. Chained setters fill the effect header and keep
 * the axes, directions, envelope and type-specific bytes in the builder's own storage, and Get
 * links them into the header. The defaults are a polar effect at direction 0 on X and Y, infinite
 * duration, gain 10000 and no trigger button. Times are given in milliseconds and stored in
 * microseconds. The pointer from Get points into the builder, so it holds only while the builder
 * lives; call Get again after any later setter.
 */
#pragma once
// Builds the DIEFFECT descriptions that DirectInput hands to a driver.
#include <windows.h>

#include <dinput.h>

#include <cstring>
#include <vector>

namespace ffbtest::legacy {

class EffectBuilder {
public:
    // Union of the parameter flags covering each field of the description, for passing the whole
    // effect in one call.
    static constexpr DWORD kAllParameters = DIEP_DURATION | DIEP_SAMPLEPERIOD | DIEP_GAIN |
                                            DIEP_TRIGGERBUTTON | DIEP_TRIGGERREPEATINTERVAL |
                                            DIEP_AXES | DIEP_DIRECTION | DIEP_ENVELOPE |
                                            DIEP_TYPESPECIFICPARAMS | DIEP_STARTDELAY;

    // Axis identifiers as DirectInput passes them: instance in bits 8 to 23.
    static DWORD Axis(DWORD instance) { return DIDFT_ABSAXIS | DIDFT_MAKEINSTANCE(instance); }

    EffectBuilder() {
        m_effect.dwSize = sizeof m_effect;
        // DIEFF_OBJECTIDS marks the axes as object ids made by Axis, not data offsets.
        m_effect.dwFlags = DIEFF_OBJECTIDS | DIEFF_POLAR;
        m_effect.dwDuration = INFINITE;
        m_effect.dwGain = 10000;
        m_effect.dwTriggerButton = DIEB_NOTRIGGER;
        Polar(0);
    }

    EffectBuilder& DurationMs(DWORD ms) {
        // ms * 1000 fits a DWORD only for ms up to 4294967; INFINITE is kept as it is rather than
        // multiplied.
        m_effect.dwDuration = ms == INFINITE ? INFINITE : ms * 1000;
        return *this;
    }
    EffectBuilder& StartDelayMs(DWORD ms) {
        m_effect.dwStartDelay = ms * 1000;
        return *this;
    }
    EffectBuilder& Gain(DWORD gain) {
        m_effect.dwGain = gain;
        return *this;
    }
    // A polar direction in hundredths of a degree, on axes X and Y.
    EffectBuilder& Polar(LONG hundredths) {
        // Clears the other coordinate flags so that only one coordinate system is set.
        m_effect.dwFlags = (m_effect.dwFlags & ~(DIEFF_CARTESIAN | DIEFF_SPHERICAL)) | DIEFF_POLAR;
        m_axes = {Axis(0), Axis(1)};
        // A polar direction puts the angle in the first entry and zero in the last.
        m_directions = {hundredths, 0};
        return *this;
    }
    // A cartesian direction: one entry per axis, in the order of `axes`.
    EffectBuilder& Cartesian(std::vector<DWORD> axes, std::vector<LONG> directions) {
        // The sizes of axes and directions are not compared; cAxes comes from axes alone.
        m_effect.dwFlags = (m_effect.dwFlags & ~(DIEFF_POLAR | DIEFF_SPHERICAL)) | DIEFF_CARTESIAN;
        m_axes = std::move(axes);
        m_directions = std::move(directions);
        return *this;
    }
    // Levels per 10000, times in milliseconds.
    EffectBuilder& Envelope(DWORD attackLevel, DWORD attackMs, DWORD fadeLevel, DWORD fadeMs) {
        // dwSize comes first, as DirectInput expects, and both times are converted to
        // microseconds.
        m_envelope = {sizeof(DIENVELOPE), attackLevel, attackMs * 1000, fadeLevel, fadeMs * 1000};
        m_hasEnvelope = true;
        return *this;
    }
    template <typename T>
    EffectBuilder& TypeSpecific(const T& block) {
        // Copies raw bytes, so T must be trivially copyable; its size becomes
        // cbTypeSpecificParams.
        m_block.resize(sizeof block);
        std::memcpy(m_block.data(), &block, sizeof block);
        return *this;
    }

    const DIEFFECT* Get() {
        // The pointers are refreshed on every call because the setters may reallocate the vectors.
        m_effect.cAxes = static_cast<DWORD>(m_axes.size());
        // An empty list passes null instead of a vector's data pointer.
        m_effect.rgdwAxes = m_axes.empty() ? nullptr : m_axes.data();
        m_effect.rglDirection = m_directions.empty() ? nullptr : m_directions.data();
        m_effect.lpEnvelope = m_hasEnvelope ? &m_envelope : nullptr;
        m_effect.cbTypeSpecificParams = static_cast<DWORD>(m_block.size());
        m_effect.lpvTypeSpecificParams = m_block.empty() ? nullptr : m_block.data();
        return &m_effect;
    }

private:
    DIEFFECT m_effect{};
    std::vector<DWORD> m_axes;
    std::vector<LONG> m_directions;
    DIENVELOPE m_envelope{};
    bool m_hasEnvelope = false;
    std::vector<BYTE> m_block;
};

} // namespace ffbtest::legacy
