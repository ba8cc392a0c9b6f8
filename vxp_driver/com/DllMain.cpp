#include "Windows/manager/CPortix.hpp"
#include "support/ModuleLifetime.hpp"

#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        Norv::module_process_attach(instance);
        break;
    case DLL_PROCESS_DETACH:
        // Other threads are gone or frozen by now: only mark the root, so
        // its exit-time destructor joins nothing.
        portix::CPortix::instance().mark_process_detach();
        break;
    default:
        break;
    }
    return TRUE;
}
