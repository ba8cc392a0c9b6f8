/*
 * A move-only owner of one Windows HANDLE that calls CloseHandle on reset and on destruction. Both
 * null and INVALID_HANDLE_VALUE count as empty and are never closed.
 */
#pragma once

#include <windows.h>

#include <utility>

namespace Norv::ForceFeedback {

// Owns one kernel handle and closes it. INVALID_HANDLE_VALUE, what file
// functions give on failure, counts as no handle.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    // The source is left null, so its destructor closes nothing.
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        reset(std::exchange(other.handle_, nullptr));
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    ~UniqueHandle() { reset(); }

    HANDLE get() const { return handle_; }
    // False for INVALID_HANDLE_VALUE too, so a failed file-function result tests as empty.
    explicit operator bool() const { return valid(handle_); }
    // The handle held before is closed first, then this one is kept, whatever its value.
    void reset(HANDLE handle = nullptr) {
        if (valid(handle_)) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    static bool valid(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

    HANDLE handle_ = nullptr;
};

} // namespace Norv::ForceFeedback
