#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace portix {

// A named mutex shared by every process that builds one for the same path,
// so that processes loading the library take turns on one device. Waits are
// bounded (unless the timeout is 0) and a wait that times out halves the next
// one: a holder that never lets go slows the others down only for a while.
// After a timed-out wait the caller goes on as if it held the mutex.
//
// lock() and unlock() have the standard lockable shape. The mutex belongs to
// the thread that acquired it: unlock() must run on the thread that ran
// lock(). One object is used by one thread at a time.
class interprocess_mutex {
public:
    // `timeout_s` 0 waits without limit; its product with 1000 must fit in 32
    // bits. An empty path gives an object without a mutex whose operations do
    // nothing. With `lock_now` the constructor waits once like lock() and the
    // destructor releases.
    interprocess_mutex(std::string path, int timeout_s, bool lock_now);
    ~interprocess_mutex();

    interprocess_mutex(const interprocess_mutex&) = delete;
    interprocess_mutex& operator=(const interprocess_mutex&) = delete;

    void lock();
    // lock(), but gives up as soon as `give_up` holds, which is asked every few
    // milliseconds while another holds the mutex: a wait its caller no longer
    // needs (the device closed) ends at once. The limit runs on the steady
    // clock, so slow waits and slow answers count against it. False when given
    // up: that acquires nothing and leaves the next wait's limit as it was;
    // unlock() then does nothing. A mutex that turns out free is taken, however
    // ready `give_up` is.
    [[nodiscard]] bool lock_unless(const std::function<bool()>& give_up);
    void unlock();

    std::int32_t configured_timeout_ms() const { return configured_timeout_ms_; }
    // The limit of the next wait.
    std::uint32_t current_timeout_ms() const { return current_timeout_ms_; }

private:
    bool release_on_destroy_;
    std::int32_t configured_timeout_ms_;
    std::uint32_t current_timeout_ms_;
    // The system's mutex handle; null for an empty path or a failed creation.
    void* handle_ = nullptr;
};

} // namespace portix
