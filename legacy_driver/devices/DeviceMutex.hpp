#pragma once
#include <windows.h>

#include <cstdint>

// The lock of one virtual device: recursive, with a timed wait, released only
// by the thread that holds it; Lock answers WAIT_OBJECT_0 or WAIT_TIMEOUT and
// Unlock 0 or ERROR_NOT_OWNER, as a Windows mutex would. It lives within the
// process: the simulation thread takes it every 8 ms, and a kernel mutex
// costs a system call (under Wine, a server round trip) on every take and
// release, which was most of a tick.
class DeviceMutex {
public:
    DeviceMutex() = default;
    DeviceMutex(const DeviceMutex&) = delete;
    DeviceMutex& operator=(const DeviceMutex&) = delete;

    // Waits up to timeout milliseconds (INFINITE: without limit).
    DWORD Lock(DWORD timeout);
    DWORD Unlock();

private:
    // Guards m_owner and m_depth; held only for a few instructions.
    SRWLOCK m_stateLock = SRWLOCK_INIT;
    // Signalled whenever the holder lets go for good.
    CONDITION_VARIABLE m_released = CONDITION_VARIABLE_INIT;
    // Thread id of the holder; 0 (no thread has it) when free.
    DWORD m_owner = 0;
    uint32_t m_depth = 0;
};
