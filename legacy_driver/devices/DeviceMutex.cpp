#include "legacy_driver/devices/DeviceMutex.hpp"

DWORD DeviceMutex::Lock(DWORD timeout) {
    const DWORD self = GetCurrentThreadId();
    AcquireSRWLockExclusive(&m_stateLock);
    if (m_owner != self) {
        const ULONGLONG start = GetTickCount64();
        while (m_owner != 0) {
            DWORD wait = INFINITE;
            if (timeout != INFINITE) {
                const ULONGLONG passed = GetTickCount64() - start;
                if (passed >= timeout) {
                    ReleaseSRWLockExclusive(&m_stateLock);
                    return WAIT_TIMEOUT;
                }
                wait = static_cast<DWORD>(timeout - passed);
            }
            // Wakes spuriously, on a release and at the end of the wait;
            // the loop checks which.
            SleepConditionVariableSRW(&m_released, &m_stateLock, wait, 0);
        }
        m_owner = self;
    }
    ++m_depth;
    ReleaseSRWLockExclusive(&m_stateLock);
    return WAIT_OBJECT_0;
}

DWORD DeviceMutex::Unlock() {
    const DWORD self = GetCurrentThreadId();
    AcquireSRWLockExclusive(&m_stateLock);
    if (m_owner != self) {
        ReleaseSRWLockExclusive(&m_stateLock);
        return ERROR_NOT_OWNER;
    }
    const bool free = --m_depth == 0;
    if (free)
        m_owner = 0;
    ReleaseSRWLockExclusive(&m_stateLock);
    // Every waiter, not one: a single wake could go to a waiter whose time
    // has just run out and leave another asleep beside a free lock.
    if (free)
        WakeAllConditionVariable(&m_released);
    return 0;
}
