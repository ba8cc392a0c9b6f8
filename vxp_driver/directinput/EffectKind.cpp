/*
 * Maps DirectInput effect ids to the wheel's effect family, internal type and accepted block size,
 * through a table indexed by id.
 */
#include "vxp_driver/directinput/EffectKind.hpp"

#include "vxp_driver/directinput/EffectParameters.hpp"

#include <array>

namespace Norv::DirectInput {

std::optional<EffectKind> EffectKind::of(DWORD effect_id) {
    using F = Family;
    // The index is the id: 0 is constant, 1 is ramp, 2 to 6 are periodic and 7 to 10 are
    // conditions. Ids and internal types differ: id 2 (square) is type 2, but id 3 (sine) is type
    // 1.
    static constexpr std::array<EffectKind, HighestId + 1> kinds{{
        {F::Constant, EffectType::Constant, sizeof(DICONSTANTFORCE)},
        {F::Ramp, EffectType::Ramp, sizeof(DIRAMPFORCE)},
        {F::Periodic, EffectType::Square, sizeof(DIPERIODIC)},
        {F::Periodic, EffectType::Sine, sizeof(DIPERIODIC)},
        {F::Periodic, EffectType::Triangle, sizeof(DIPERIODIC)},
        {F::Periodic, EffectType::SawtoothUp, sizeof(DIPERIODIC)},
        {F::Periodic, EffectType::SawtoothDown, sizeof(DIPERIODIC)},
        {F::Condition, EffectType::Spring, sizeof(DICONDITION)},
        {F::Condition, EffectType::Damper, sizeof(DICONDITION)},
        {F::Condition, EffectType::Inertia, sizeof(DICONDITION)},
        {F::Condition, EffectType::Friction, sizeof(DICONDITION)},
    }};
    // Checked before indexing, so any id above 10 returns empty.
    if (effect_id > HighestId) {
        return std::nullopt;
    }
    return kinds[effect_id];
}

} // namespace Norv::DirectInput
