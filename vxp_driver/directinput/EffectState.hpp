#pragma once

#include <cstdint>

namespace Norv::DirectInput {

// The play state of an effect record; the values are what the wheel's
// set-state request carries.
enum class EffectState : std::int32_t { Stopped = 1, Playing = 2, Paused = 3 };

} // namespace Norv::DirectInput
