#include "legacy_driver/com/LegacyModule.hpp"

#include "support/ReferenceCounter.hpp"

#include <memory>

namespace {

// Made at process attach and kept until the process ends: the driver never
// offers to unload, so nothing may outlive its code.
std::shared_ptr<Norv::ReferenceCounter> g_moduleCounter;
HINSTANCE g_moduleInstance = nullptr;
CRITICAL_SECTION g_driverLock;
bool g_driverLockReady = false;

} // namespace

void LegacyModuleProcessAttach(HINSTANCE instance) {
    g_moduleCounter = std::make_shared<Norv::ReferenceCounter>();
    g_moduleInstance = instance;
    if (instance != nullptr)
        DisableThreadLibraryCalls(instance);
    InitializeCriticalSection(&g_driverLock);
    g_driverLockReady = true;
}

void LegacyModuleProcessDetach() {
    if (g_driverLockReady) {
        g_driverLockReady = false;
        DeleteCriticalSection(&g_driverLock);
    }
}

std::weak_ptr<Norv::ReferenceCounter> GetModuleCounter() {
    return g_moduleCounter;
}

void DllAddRef() {
    if (g_moduleCounter)
        g_moduleCounter->increment();
}

void DllRelease() {
    if (!g_moduleCounter)
        return;
    try {
        g_moduleCounter->decrement();
    } catch (...) {
        // An unbalanced release must not escape into a destructor; the count
        // simply stays at zero.
    }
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
    return g_moduleInstance;
}

STDAPI DllCanUnloadNow() {
    return g_moduleCounter && g_moduleCounter.use_count() != 0 ? S_FALSE : S_OK;
}
