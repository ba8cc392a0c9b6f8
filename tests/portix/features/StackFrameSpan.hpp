// The spread of the stack frames a simulated device's handler ran in. A long
// chunked transfer sends every chunk from the same depth; one that recurses
// per chunk spreads over far more than kStackSlack.
#pragma once

#include <algorithm>
#include <cstdint>

namespace ffbtest::features {

struct StackFrameSpan {
    std::uintptr_t lowest = UINTPTR_MAX;
    std::uintptr_t highest = 0;

    void note(const void* frame) {
        const auto at = reinterpret_cast<std::uintptr_t>(frame);
        lowest = std::min(lowest, at);
        highest = std::max(highest, at);
    }
    std::uintptr_t span() const { return highest >= lowest ? highest - lowest : 0; }
};

inline constexpr std::uintptr_t kStackSlack = 64 * 1024;

} // namespace ffbtest::features
