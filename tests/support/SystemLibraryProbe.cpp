// A DLL that lies beside the test program only, never in the system folder:
// the system-folder loader must not find it.
#include <windows.h>

extern "C" __declspec(dllexport) int system_library_probe() {
    return 1;
}
