#include "core/interprocess_mutex.hpp"

#include "core/interprocess_mutex_platform.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

namespace portix {
namespace platform = interprocess_mutex_platform;

namespace {

// Backslashes are not allowed in the names of these system objects. No
// namespace prefix: the mutex lives in the session's local namespace.
std::string mutex_name(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return "norv.vxp:" + path;
}

} // namespace

interprocess_mutex::interprocess_mutex(std::string path, int timeout_s, bool lock_now)
    : release_on_destroy_(lock_now), configured_timeout_ms_(static_cast<std::int32_t>(
                                         static_cast<std::int64_t>(timeout_s) * 1000)),
      current_timeout_ms_(static_cast<std::uint32_t>(configured_timeout_ms_)) {
    if (path.empty()) {
        return;
    }
    handle_ = platform::create(mutex_name(std::move(path)));
    if (lock_now) {
        lock();
    }
}

interprocess_mutex::~interprocess_mutex() {
    if (release_on_destroy_) {
        platform::release(handle_);
    }
    if (handle_ != nullptr) {
        platform::close(handle_);
    }
}

void interprocess_mutex::lock() {
    const std::uint32_t limit =
        configured_timeout_ms_ == 0 ? platform::infinite_wait : current_timeout_ms_;
    // The caller proceeds whatever the outcome: a holder that never lets go
    // must not stop the other processes for good.
    if (platform::wait(handle_, limit) == platform::wait_result::timeout) {
        current_timeout_ms_ >>= 1;
    } else {
        current_timeout_ms_ = static_cast<std::uint32_t>(configured_timeout_ms_);
    }
}

bool interprocess_mutex::lock_unless(const std::function<bool()>& give_up) {
    using clock = std::chrono::steady_clock;
    using std::chrono::milliseconds;
    constexpr milliseconds slice(20);
    const bool unbounded = configured_timeout_ms_ == 0;
    // A system wait outlasts its time-out by up to a timer tick: only the clock
    // tells how much of the limit is left.
    const auto deadline = clock::now() + milliseconds(current_timeout_ms_);
    for (;;) {
        auto wait = slice;
        if (!unbounded) {
            const auto left = std::chrono::ceil<milliseconds>(deadline - clock::now());
            wait = std::clamp(left, milliseconds(0), slice);
        }
        if (platform::wait(handle_, static_cast<std::uint32_t>(wait.count())) !=
            platform::wait_result::timeout) {
            current_timeout_ms_ = static_cast<std::uint32_t>(configured_timeout_ms_);
            return true;
        }
        if (!unbounded && clock::now() >= deadline) {
            current_timeout_ms_ >>= 1;
            return true;
        }
        if (give_up()) {
            return false;
        }
    }
}

void interprocess_mutex::unlock() {
    // Fails without effect after a timed-out wait (not the owner).
    platform::release(handle_);
}

} // namespace portix
