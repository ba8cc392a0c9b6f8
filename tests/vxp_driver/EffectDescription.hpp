// Builds the DIEFFECT descriptions DirectInput hands to DownloadEffect, field
// by field, so that tests can also make the malformed ones.
#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace ffbtest::vxp {

// Every DIEP_ flag that names a field to take, without the DIEP_START and DIEP_NODOWNLOAD action
// flags, which tests add by hand; it is the default flag set of create().
inline constexpr DWORD kAllParameters = DIEP_DURATION | DIEP_SAMPLEPERIOD | DIEP_GAIN |
                                        DIEP_TRIGGERBUTTON | DIEP_TRIGGERREPEATINTERVAL |
                                        DIEP_AXES | DIEP_DIRECTION | DIEP_ENVELOPE |
                                        DIEP_TYPESPECIFICPARAMS | DIEP_STARTDELAY;

// DirectInput's effect ids in the order of the device's registry entries.
namespace EffectId {
// The ids run from 0 to 10 with no gaps; the validation tests expect 11 and anything above it to
// be refused.
inline constexpr DWORD Constant = 0;
inline constexpr DWORD Ramp = 1;
inline constexpr DWORD Square = 2;
inline constexpr DWORD Sine = 3;
inline constexpr DWORD Triangle = 4;
inline constexpr DWORD SawtoothUp = 5;
inline constexpr DWORD SawtoothDown = 6;
inline constexpr DWORD Spring = 7;
inline constexpr DWORD Damper = 8;
inline constexpr DWORD Inertia = 9;
inline constexpr DWORD Friction = 10;
} // namespace EffectId

// Holds the DIEFFECT together with the arrays, envelope and block it points into, so the pointers
// stay good for as long as the object lives; copying is deleted because a copy would keep pointers
// into the source's arrays.
class EffectDescription {
public:
    // By default the description has one X axis, direction 1, infinite duration, full gain of
    // 10000 and no trigger. The envelope's size is set here, but the envelope is attached only
    // after envelope() is called.
    EffectDescription() {
        effect_.dwSize = sizeof(DIEFFECT);
        effect_.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        effect_.dwDuration = INFINITE;
        effect_.dwGain = 10000;
        effect_.dwTriggerButton = DIEB_NOTRIGGER;
        effect_.cAxes = 1;
        axes_[0] = DIJOFS_X;
        directions_[0] = 1;
        envelope_.dwSize = sizeof(DIENVELOPE);
    }
    EffectDescription(const EffectDescription&) = delete;
    EffectDescription& operator=(const EffectDescription&) = delete;

    // Gives direct access for building malformed descriptions. The pointer fields are filled only
    // by get(), so tests call get() first and then overwrite fields here.
    DIEFFECT& raw() { return effect_; }

    EffectDescription& gain(DWORD gain) {
        effect_.dwGain = gain;
        return *this;
    }
    EffectDescription& duration_us(DWORD us) {
        effect_.dwDuration = us;
        return *this;
    }
    EffectDescription& start_delay_us(DWORD us) {
        effect_.dwStartDelay = us;
        return *this;
    }
    EffectDescription& direction(LONG first) {
        directions_[0] = first;
        return *this;
    }
    // Only the count changes and the arrays keep four entries. For example, axes(3) describes X
    // followed by two zero axes, with direction 1 and then two zeros.
    EffectDescription& axes(DWORD count) {
        effect_.cAxes = count;
        return *this;
    }
    // Levels per 10000, times in microseconds.
    EffectDescription& envelope(DWORD attack_level, DWORD attack_us, DWORD fade_level,
                                DWORD fade_us) {
        envelope_ = {sizeof(DIENVELOPE), attack_level, attack_us, fade_level, fade_us};
        has_envelope_ = true;
        return *this;
    }
    // Copies the bytes of T into the block buffer; arrays work too, so two DICONDITIONs give twice
    // the size of one. Another call replaces the size, and a type larger than 128 bytes does not
    // compile.
    template <class T>
    EffectDescription& block(const T& block) {
        static_assert(sizeof(T) <= sizeof(block_));
        std::memcpy(block_.data(), &block, sizeof block);
        block_size_ = sizeof block;
        return *this;
    }

    // Points the DIEFFECT at this object's storage again on every call. The envelope stays null
    // until envelope() is called, and the block pointer is null with size 0 while no block is set.
    const DIEFFECT* get() {
        effect_.rgdwAxes = axes_.data();
        effect_.rglDirection = directions_.data();
        effect_.lpEnvelope = has_envelope_ ? &envelope_ : nullptr;
        effect_.cbTypeSpecificParams = block_size_;
        effect_.lpvTypeSpecificParams = block_size_ != 0 ? block_.data() : nullptr;
        return &effect_;
    }

private:
    DIEFFECT effect_{};
    DIENVELOPE envelope_{};
    bool has_envelope_ = false;
    std::array<DWORD, 4> axes_{};
    std::array<LONG, 4> directions_{};
    // 16 × 8 = 128 bytes, stored as uint64_t so the copied DirectInput structures are aligned.
    std::array<std::uint64_t, 16> block_{};
    DWORD block_size_ = 0;
};

} // namespace ffbtest::vxp
