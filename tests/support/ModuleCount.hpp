#pragma once

#include "support/ReferenceCounter.hpp"

#include <cstdint>

namespace ffbtest::support {

// Reads a module lifetime counter without leaving a trace on it (it carries
// no zero callback).
inline std::uint64_t count_of(Norv::ReferenceCounter& counter) {
    const std::uint64_t count = counter.increment() - 1;
    counter.decrement();
    return count;
}

} // namespace ffbtest::support
