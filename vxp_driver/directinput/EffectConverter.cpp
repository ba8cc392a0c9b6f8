#include "vxp_driver/directinput/EffectConverter.hpp"

#include <algorithm>
#include <cstring>

namespace Norv::DirectInput {
namespace {

constexpr float kLevelScale = 10000.0f;
constexpr LONG kMaxLevel = 10000;

// Levels beyond DirectInput's range, which applications do send, are taken as
// the full level.
LONG full_at_most(LONG value) {
    return std::clamp(value, -kMaxLevel, kMaxLevel);
}
DWORD full_at_most(DWORD value) {
    return std::min<DWORD>(value, kMaxLevel);
}

float level(LONG value) {
    return static_cast<float>(value) / kLevelScale;
}
float level(DWORD value) {
    return static_cast<float>(value) / kLevelScale;
}

std::uint32_t milliseconds(DWORD microseconds) {
    return microseconds / 1000;
}
std::uint32_t milliseconds_or_unlimited(DWORD microseconds) {
    return microseconds == INFINITE ? 0 : microseconds / 1000;
}

template <class T>
T read_block(const DIEFFECT& effect) {
    T block;
    std::memcpy(&block, effect.lpvTypeSpecificParams, sizeof block);
    return block;
}

} // namespace

void EffectConverter::convert(const EffectKind& kind, const DIEFFECT& effect, DWORD flags,
                              EffectParameters& block) {
    const float gain = (flags & DIEP_GAIN) ? level(effect.dwGain) : 1.0f;
    block.type = kind.internal_type;
    block.reserved = 0;
    if (flags & DIEP_STARTDELAY) {
        block.start_delay_ms = milliseconds(effect.dwStartDelay);
    }
    if (flags & DIEP_DURATION) {
        block.duration_ms = milliseconds_or_unlimited(effect.dwDuration);
    }
    const bool has_block = (flags & DIEP_TYPESPECIFICPARAMS) &&
                           effect.lpvTypeSpecificParams != nullptr &&
                           effect.cbTypeSpecificParams >= kind.block_size;
    // A negative first direction points the force the other way. Only a
    // value converted now is turned, so a repeated download is stable.
    const bool reversed =
        (flags & DIEP_DIRECTION) && effect.rglDirection != nullptr && effect.rglDirection[0] < 0;
    switch (kind.family) {
    case EffectKind::Family::Constant:
        if (has_block) {
            const float magnitude = level(read_block<DICONSTANTFORCE>(effect).lMagnitude) * gain;
            block.set_real(0, reversed ? -magnitude : magnitude);
        }
        // The constant force's envelope levels are not scaled by the gain.
        if (flags & DIEP_ENVELOPE) {
            convert_envelope(effect, 1.0f, block, 1);
        }
        break;
    case EffectKind::Family::Ramp:
        if (has_block) {
            const auto ramp = read_block<DIRAMPFORCE>(effect);
            block.set_real(0, level(ramp.lStart) * gain);
            block.set_real(1, level(ramp.lEnd) * gain);
        }
        break;
    case EffectKind::Family::Periodic:
        if (has_block) {
            const auto periodic = read_block<DIPERIODIC>(effect);
            const float offset = level(full_at_most(periodic.lOffset));
            block.set_real(0, level(full_at_most(periodic.dwMagnitude)) * gain);
            block.set_real(1, reversed ? -offset : offset);
            block.set_whole(2, milliseconds_or_unlimited(periodic.dwPeriod));
            block.set_real(3, static_cast<float>(periodic.dwPhase) / 35999.0f);
        }
        if (flags & DIEP_ENVELOPE) {
            convert_envelope(effect, gain, block, 4);
        }
        break;
    case EffectKind::Family::Condition:
        if (has_block) {
            const auto condition = read_block<DICONDITION>(effect);
            block.set_real(0, level(condition.dwNegativeSaturation));
            block.set_real(1, level(condition.lNegativeCoefficient) * gain);
            block.set_real(2, level(condition.lDeadBand));
            block.set_real(3, level(condition.lOffset));
            block.set_real(4, level(condition.lPositiveCoefficient) * gain);
            block.set_real(5, level(condition.dwPositiveSaturation));
        }
        break;
    }
}

// Words first_word to first_word + 3: attack level, attack time, fade level,
// fade time; all four 0 without an envelope.
void EffectConverter::convert_envelope(const DIEFFECT& effect, float gain, EffectParameters& block,
                                       std::size_t first_word) {
    DIENVELOPE envelope{};
    if (effect.lpEnvelope != nullptr) {
        envelope = *effect.lpEnvelope;
    }
    block.set_real(first_word, level(full_at_most(envelope.dwAttackLevel)) * gain);
    block.set_whole(first_word + 1, milliseconds_or_unlimited(envelope.dwAttackTime));
    block.set_real(first_word + 2, level(full_at_most(envelope.dwFadeLevel)) * gain);
    block.set_whole(first_word + 3, milliseconds_or_unlimited(envelope.dwFadeTime));
}

} // namespace Norv::DirectInput
