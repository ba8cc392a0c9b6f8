#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace Norv::DirectInput {

// An effect converted once from its DirectInput description: what the wheel
// is told. Each parameter word holds a float or a count of milliseconds,
// depending on the effect type; words a type does not use keep their value.
// Compared bit for bit to decide whether a download changed anything.
struct EffectParameters {
    std::int32_t type = 0;
    std::uint32_t reserved = 0;
    std::uint32_t duration_ms = 0; // 0: unlimited
    std::uint32_t start_delay_ms = 0;
    std::array<std::uint32_t, 8> words{};

    float real(std::size_t i) const { return std::bit_cast<float>(words.at(i)); }
    std::uint32_t whole(std::size_t i) const { return words.at(i); }
    void set_real(std::size_t i, float value) { words.at(i) = std::bit_cast<std::uint32_t>(value); }
    void set_whole(std::size_t i, std::uint32_t value) { words.at(i) = value; }

    bool operator==(const EffectParameters&) const = default;
};

// The four words of an envelope within a block.
struct EnvelopeWords {
    std::size_t attack_level;
    std::size_t attack_time; // milliseconds
    std::size_t fade_level;
    std::size_t fade_time; // milliseconds
};

// Which word of the block holds what, by effect family: the converter writes
// them and the wheel reads them in this one layout. Levels are floats; the
// words marked milliseconds are whole numbers.
namespace ConstantWord {
inline constexpr std::size_t Magnitude = 0;
inline constexpr EnvelopeWords Envelope{1, 2, 3, 4};
} // namespace ConstantWord

namespace RampWord {
inline constexpr std::size_t Start = 0;
inline constexpr std::size_t End = 1;
// A ramp ignores the envelope: these words reach the wheel as they stand.
inline constexpr EnvelopeWords Envelope{2, 3, 4, 5};
} // namespace RampWord

namespace PeriodicWord {
inline constexpr std::size_t Magnitude = 0;
inline constexpr std::size_t Offset = 1;
inline constexpr std::size_t Period = 2; // milliseconds
inline constexpr std::size_t Phase = 3;
inline constexpr EnvelopeWords Envelope{4, 5, 6, 7};
} // namespace PeriodicWord

namespace ConditionWord {
inline constexpr std::size_t NegativeSaturation = 0;
inline constexpr std::size_t NegativeCoefficient = 1;
inline constexpr std::size_t DeadBand = 2;
inline constexpr std::size_t Offset = 3;
inline constexpr std::size_t PositiveCoefficient = 4;
inline constexpr std::size_t PositiveSaturation = 5;
} // namespace ConditionWord

// Internal effect types, shared with the wheel's force-feedback feature.
namespace EffectType {
inline constexpr std::int32_t Constant = 0;
inline constexpr std::int32_t Sine = 1;
inline constexpr std::int32_t Square = 2;
inline constexpr std::int32_t Triangle = 3;
inline constexpr std::int32_t SawtoothUp = 4;
inline constexpr std::int32_t SawtoothDown = 5;
inline constexpr std::int32_t Spring = 6;
inline constexpr std::int32_t Damper = 7;
inline constexpr std::int32_t Friction = 8;
inline constexpr std::int32_t Inertia = 9;
inline constexpr std::int32_t Ramp = 10;
} // namespace EffectType

} // namespace Norv::DirectInput
