// LED value lists of the simulated wheel's RPM features in the three formats
// the wheel announces (1: 3 bytes a value, 2: one byte, 3: one bit).
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ffbtest::sim_leds {

// How many of `count` values fit the value bytes of one reply.
std::size_t fitting(std::uint8_t format, std::size_t count);
// Appends the first `count` values in `format`.
void encode(std::uint8_t format, std::uint8_t count, Bytes& out, const std::vector<int>& values);
// At most `count` values read from `bytes`.
std::vector<int> decode(std::uint8_t format, std::uint8_t count, const Bytes& bytes);

} // namespace ffbtest::sim_leds
