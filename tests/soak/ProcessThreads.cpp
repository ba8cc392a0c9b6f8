/*
 * Counts this process's threads by snapshotting every thread on the system and keeping those owned
 * by the current process id. Returns -1 when no snapshot can be taken; the snapshot handle is
 * closed after the walk.
 */
#include "tests/soak/ProcessThreads.hpp"

// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

namespace ffbtest::soak {

int process_thread_count() {
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return -1;
    }
    int count = 0;
    THREADENTRY32 entry{};
    // dwSize must be set before Thread32First, or the walk fails.
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) {
            ++count;
        }
    }
    ::CloseHandle(snapshot);
    return count;
}

} // namespace ffbtest::soak
