// For a lookup a test uses at once, inside an expectation: what it found, or
// an exception naming what was missing, which gtest reports as a failure of
// the test instead of letting it dereference nothing.
#pragma once

#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace ffbtest {

// `found` (a pointer or an optional) when it holds something; else throws.
template <class Found>
std::decay_t<Found> present(Found&& found, const std::string& what) {
    if (!found) {
        throw std::runtime_error(what + " is missing");
    }
    return std::forward<Found>(found);
}

} // namespace ffbtest
