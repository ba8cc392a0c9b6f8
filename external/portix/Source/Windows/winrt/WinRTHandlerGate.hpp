#pragma once

#include <windows.h>

#include <condition_variable>
#include <exception>
#include <mutex>

namespace portix {

// What the runtime's event delegates of an object hold instead of a plain
// pointer to it. The runtime may still be inside a delegate, or call one it
// copied before the registration was removed, when the object goes; the
// object closes its gate first, which waits for the calls under way and
// turns every later call into a no-op.
template <class T>
class WinRTHandlerGate {
public:
    explicit WinRTHandlerGate(T* target) : target_(target) {}
    WinRTHandlerGate(const WinRTHandlerGate&) = delete;
    WinRTHandlerGate& operator=(const WinRTHandlerGate&) = delete;

    // call(T&) while the gate is open; S_OK without calling once it is closed.
    template <class F>
    HRESULT enter(F&& call) {
        // Taken under the lock: close() clears target_ while this call may
        // be under way, and keeps the target alive until it has returned.
        T* target = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (target_ == nullptr) {
                return S_OK;
            }
            target = target_;
            ++in_flight_;
        }
        const void* outer = inside();
        inside() = this;
        HRESULT result = S_OK;
        try {
            result = call(*target);
        } catch (...) {
            // Nothing may travel back into the runtime's event source.
        }
        inside() = outer;
        {
            std::lock_guard lock(mutex_);
            --in_flight_;
        }
        idle_.notify_all();
        return result;
    }

    // Refuses later calls and waits for those under way; a call on the
    // closing thread itself is not waited for.
    void close() {
        std::unique_lock lock(mutex_);
        target_ = nullptr;
        const unsigned own = inside() == this ? 1 : 0;
        idle_.wait(lock, [&] { return in_flight_ <= own; });
    }

private:
    // The gate the calling thread is inside (trivial, so no thread-exit
    // destructor is involved).
    static const void*& inside() {
        thread_local const void* gate = nullptr;
        return gate;
    }

    std::mutex mutex_; // guards target_ and in_flight_
    std::condition_variable idle_;
    T* target_;
    unsigned in_flight_ = 0;
};

} // namespace portix
