/*
 * Forwards process attach and detach to the module hooks, ignores thread notifications and always
 * reports a successful load.
 */
#include "legacy_driver/com/LegacyModule.hpp"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        LegacyModuleProcessAttach(instance);
        break;
    case DLL_PROCESS_DETACH:
        LegacyModuleProcessDetach();
        break;
    default:
        break;
    }
    return TRUE;
}
