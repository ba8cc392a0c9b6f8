/*
 * Keeps the module's process-wide state. Lifetime counting and the instance handle are delegated
 * to the shared Norv helpers, and a critical section guards driver work between attach and detach.
 */
#include "legacy_driver/com/LegacyModule.hpp"

#include "support/ModuleLifetime.hpp"
#include "support/ReferenceCounter.hpp"

#include <memory>

namespace {

CRITICAL_SECTION g_driverLock;
// While this is false, that is before attach or after detach, LockDriver and UnlockDriver do
// nothing.
bool g_driverLockReady = false;

} // namespace

void LegacyModuleProcessAttach(HINSTANCE instance) {
    Norv::module_process_attach(instance);
    InitializeCriticalSection(&g_driverLock);
    g_driverLockReady = true;
}

void LegacyModuleProcessDetach() {
    if (g_driverLockReady) {
        // The flag drops before the section is deleted, so any later lock call skips the section.
        g_driverLockReady = false;
        DeleteCriticalSection(&g_driverLock);
    }
}

std::weak_ptr<Norv::ReferenceCounter> GetModuleCounter() {
    return Norv::module_counter();
}

void DllAddRef() {
    Norv::module_lock();
}

void DllRelease() {
    Norv::module_unlock();
}

void LockDriver() {
    if (g_driverLockReady)
        EnterCriticalSection(&g_driverLock);
}

void UnlockDriver() {
    if (g_driverLockReady)
        LeaveCriticalSection(&g_driverLock);
}

HINSTANCE GetDllInstance() {
    return Norv::module_instance();
}

STDAPI DllCanUnloadNow() {
    // Once attached the module stays: the counter lives until the process ends.
    return Norv::module_counter().expired() ? S_OK : S_FALSE;
}
