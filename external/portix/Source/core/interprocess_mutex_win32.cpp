/*
 * Maps the named-mutex operations onto Win32 calls and translates WaitForSingleObject's result
 * into wait_result.
 */
#include "core/interprocess_mutex_platform.hpp"

#include <windows.h>

namespace portix::interprocess_mutex_platform {

// Lets interprocess_mutex pass infinite_wait through unchanged as the system's no-limit value.
static_assert(infinite_wait == INFINITE);

void* create(const std::string& name) {
    return CreateMutexA(nullptr, FALSE, name.c_str());
}

wait_result wait(void* handle, std::uint32_t timeout_ms) {
    switch (WaitForSingleObject(handle, timeout_ms)) {
    case WAIT_OBJECT_0:
        return wait_result::acquired;
    // The previous owner exited while holding it; the caller now owns the mutex.
    case WAIT_ABANDONED:
        return wait_result::abandoned;
    case WAIT_TIMEOUT:
        return wait_result::timeout;
    default:
        return wait_result::failed;
    }
}

bool release(void* handle) {
    return ReleaseMutex(handle) != FALSE;
}

void close(void* handle) {
    CloseHandle(handle);
}

} // namespace portix::interprocess_mutex_platform
