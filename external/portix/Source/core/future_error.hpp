#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace portix {

enum class future_errc : std::int32_t {
    broken_promise = 1,
    future_already_retrieved = 2,
    promise_already_satisfied = 3,
    no_state = 4,
    will_deadlock = 5,
    unobserved_result = 6,
    must_not_wait = 7,
};

// Misuse of futures, promises and shared states. From a code alone the text
// is "future_error, <name>"; from a code and a text it is "<name>, <text>".
class future_error : public std::logic_error {
public:
    explicit future_error(future_errc code);
    future_error(future_errc code, const std::string& text);
    ~future_error() override;

    future_errc code;
};

// "broken_promise" ... "must_not_wait"; "undefined" for other values.
const char* future_errc_name(future_errc code);

// Raises codes 4 to 7: abort() under debug_strict, otherwise throws.
[[noreturn]] void raise_future_error(future_errc code, const std::string& text);

} // namespace portix
