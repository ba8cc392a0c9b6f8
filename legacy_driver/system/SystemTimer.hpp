#pragma once
#include <windows.h>

#include <mmsystem.h>

#include <cstdint>

// The multimedia timer of winmm.dll, which is not a known DLL: it is loaded
// from the system folder on first use and its functions looked up once.
class SystemTimer {
public:
    // Milliseconds from timeGetTime; without winmm, GetTickCount's count,
    // which runs from the same start at the default resolution.
    static uint32_t Now();
    // False when winmm or the function is unavailable or the call fails.
    static bool GetDevCaps(TIMECAPS& caps);
    static bool BeginPeriod(UINT period);
    static bool EndPeriod(UINT period);
};
