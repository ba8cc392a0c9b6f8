#pragma once

namespace portix {

// The fixed part of the wait before a retry: 10 ms doubled per counted attempt.
// Attempt numbers beyond 17 wait as long as 17 (about 22 minutes): the doubling
// would leave the range of int from attempt 28 on, and longer waits help nobody.
constexpr int back_off_base_ms(int attempt) {
    const int shift = attempt < 0 ? 0 : (attempt > 17 ? 17 : attempt);
    return 10 << shift;
}

} // namespace portix
