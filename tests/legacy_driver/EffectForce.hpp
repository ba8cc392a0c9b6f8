#pragma once
// What an effect's GetForce gives, read in one go for comparisons.
#include "legacy_driver/effects/CEffect.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace ffbtest::legacy {

struct EffectForce {
    int32_t x, y;
    uint32_t kind;
    bool operator==(const EffectForce&) const = default;
};

// The force of an effect that must give one.
inline EffectForce ForceOf(CEffect& effect) {
    EffectForce f{-99, -99, 99};
    EXPECT_EQ(effect.GetForce(&f.x, &f.y, &f.kind), S_OK);
    return f;
}

} // namespace ffbtest::legacy
