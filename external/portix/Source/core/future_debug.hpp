#pragma once

namespace portix {

// Debug switches of the futures, all off in the delivered system: every check
// that depends on them compiles away.

// Blocking-wait and executor-starvation checks.
inline constexpr bool debug_deadlock_checks = false;
// Future errors 4 to 7 abort instead of throwing; unobserved results abort.
inline constexpr bool debug_strict = false;
// Shared states record a history of trace lines.
inline constexpr bool debug_trace = false;

} // namespace portix
