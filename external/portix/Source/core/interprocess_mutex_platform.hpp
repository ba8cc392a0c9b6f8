#pragma once

// The system calls behind interprocess_mutex: a Windows named mutex in the
// Windows build, a process-local stand-in in the native build.

#include <cstdint>
#include <string>

namespace portix::interprocess_mutex_platform {

// Wait limit that means "no limit" (the system's INFINITE).
inline constexpr std::uint32_t infinite_wait = 0xFFFFFFFFu;

enum class wait_result { acquired, abandoned, timeout, failed };

// Creates the mutex of that name, or opens it when another process (or
// object) already has; not initially owned. Null on failure.
void* create(const std::string& name);
wait_result wait(void* handle, std::uint32_t timeout_ms);
// Fails without effect when the calling thread does not own the mutex.
bool release(void* handle);
void close(void* handle);

} // namespace portix::interprocess_mutex_platform
