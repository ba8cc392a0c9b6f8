#pragma once
// SetThreadDescription exists from Windows 10 1607 on and mingw-w64 does not
// declare it; callers look it up in kernel32 at run time through this type.
#include <windows.h>

namespace platform {

using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE thread, PCWSTR description);

} // namespace platform
