#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"

#include <cstring>
#include <optional>

namespace Norv::DirectInput {

// The type-specific block of `effect` as a T, or nothing when there is no
// block or it is smaller than a T. The caller's block may sit at any
// alignment: it is read by copy.
template <class T>
std::optional<T> read_block(const DIEFFECT& effect) {
    if (effect.lpvTypeSpecificParams == nullptr || effect.cbTypeSpecificParams < sizeof(T)) {
        return std::nullopt;
    }
    T block;
    std::memcpy(&block, effect.lpvTypeSpecificParams, sizeof block);
    return block;
}

} // namespace Norv::DirectInput
