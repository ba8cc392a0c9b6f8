#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"

#include <cstdint>
#include <optional>

namespace Norv::DirectInput {

// What a DirectInput effect id stands for. The device's registry entries give
// the effects ids 0 to 10 in DirectInput's standard order; custom forces and
// anything above 10 are not served.
struct EffectKind {
    enum class Family { Constant, Ramp, Periodic, Condition };

    Family family;
    std::int32_t internal_type;
    DWORD block_size; // the one size of the type-specific block accepted

    static constexpr DWORD HighestId = 10;

    // Empty for an id the driver does not serve.
    static std::optional<EffectKind> of(DWORD effect_id);
};

} // namespace Norv::DirectInput
