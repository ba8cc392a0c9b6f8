#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"
#include "vxp_driver/directinput/EffectParameters.hpp"
#include "vxp_driver/directinput/EffectState.hpp"

#include <array>
#include <cstdint>

namespace Norv::DirectInput {

// One downloaded effect: its handle, the wheel slot it occupies, its play
// state, its converted parameters and the description merged from every
// download. The record is plain data; the effect store guards it.
class Effect {
public:
    static constexpr DWORD MaxAxes = 2;
    static constexpr DWORD MaxTypeSpecificBytes = 128;

    explicit Effect(std::uint32_t handle);

    std::uint32_t handle() const { return handle_; }

    std::uint32_t slot() const { return slot_; }
    void set_slot(std::uint32_t slot) { slot_ = slot; }
    bool has_slot() const { return slot_ != 0; }

    EffectState state() const { return state_; }
    bool is_stopped() const { return state_ == EffectState::Stopped; }
    bool is_playing() const { return state_ == EffectState::Playing; }
    bool is_paused() const { return state_ == EffectState::Paused; }
    void set_stopped() { state_ = EffectState::Stopped; }
    void set_playing() { state_ = EffectState::Playing; }
    void set_paused() { state_ = EffectState::Paused; }

    const EffectParameters& parameters() const { return parameters_; }
    // True when the block differs from the one stored before.
    bool set_parameters(const EffectParameters& parameters);

    // Every DIEP_* flag ever downloaded for this effect.
    DWORD flags() const { return flags_; }

    // The merged description; its pointers refer to this record's storage and
    // stay valid while the record is neither changed nor destroyed.
    DIEFFECT description() const;

    // Takes the fields that `flags` names from a description the caller has
    // validated (at most MaxAxes axes, a type-specific block of its stated
    // size). Nothing for a null description.
    void merge(const DIEFFECT* effect, DWORD flags);

private:
    std::uint32_t handle_;
    std::uint32_t slot_ = 0;
    EffectState state_ = EffectState::Stopped;
    EffectParameters parameters_;
    DWORD flags_ = 0;
    DIEFFECT description_{};
    DIENVELOPE envelope_{};
    std::array<DWORD, MaxAxes> axes_{};
    std::array<LONG, MaxAxes> directions_{};
    std::array<std::uint8_t, MaxTypeSpecificBytes> type_specific_{};
};

} // namespace Norv::DirectInput
