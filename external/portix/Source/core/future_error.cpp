/*
 * Gives each future_errc its printable name and builds the messages of future_error from those
 * names. raise_future_error is how codes 4 to 7 are raised: it aborts under debug_strict and
 * throws otherwise.
 */
#include "core/future_error.hpp"

#include "core/future_debug.hpp"

#include <cstdlib>

namespace portix {

const char* future_errc_name(future_errc code) {
    switch (code) {
    case future_errc::broken_promise:
        return "broken_promise";
    case future_errc::future_already_retrieved:
        return "future_already_retrieved";
    case future_errc::promise_already_satisfied:
        return "promise_already_satisfied";
    case future_errc::no_state:
        return "no_state";
    case future_errc::will_deadlock:
        return "will_deadlock";
    case future_errc::unobserved_result:
        return "unobserved_result";
    case future_errc::must_not_wait:
        return "must_not_wait";
    }
    // Values outside the enumerators fall through the switch, so static_cast<future_errc>(0) or 99
    // yields "undefined" rather than an empty or invalid pointer.
    return "undefined";
}

future_error::future_error(future_errc c)
    : std::logic_error(std::string("future_error, ") + future_errc_name(c)), code(c) {}

future_error::future_error(future_errc c, const std::string& text)
    : std::logic_error(std::string(future_errc_name(c)) + ", " + text), code(c) {}

future_error::~future_error() = default;

void raise_future_error(future_errc code, const std::string& text) {
    // if constexpr drops the abort branch entirely while debug_strict is off, leaving only the
    // throw.
    if constexpr (debug_strict) {
        std::abort();
    }
    throw future_error(code, text);
}

} // namespace portix
