/*
 * Puts four winmm timer functions behind static SystemTimer calls. Functions builds one Winmm
 * table on first use; it loads winmm.dll and resolves each function pointer during member
 * initialization. Each method then checks its pointer: Now falls back to GetTickCount, and the
 * others return false.
 */
#include "legacy_driver/system/SystemTimer.hpp"

#include "platform/SystemLibrary.hpp"

namespace {

// Members initialize in declaration order, so `library` is loaded before the finds below read it.
struct Winmm {
    platform::SystemLibrary library{L"winmm.dll"};
    decltype(&timeGetTime) getTime = library.find<decltype(&timeGetTime)>("timeGetTime");
    decltype(&timeGetDevCaps) getDevCaps =
        library.find<decltype(&timeGetDevCaps)>("timeGetDevCaps");
    decltype(&timeBeginPeriod) beginPeriod =
        library.find<decltype(&timeBeginPeriod)>("timeBeginPeriod");
    decltype(&timeEndPeriod) endPeriod = library.find<decltype(&timeEndPeriod)>("timeEndPeriod");
};

// Loaded at the first call, never from DllMain, and kept for the process: a
// destroyed table would call FreeLibrary at DLL_PROCESS_DETACH, which DllMain
// must not do.
const Winmm& Functions() {
    // A function-local static is initialized once, even when threads race on the first call.
    static const Winmm* const winmm = new Winmm();
    return *winmm;
}

} // namespace

uint32_t SystemTimer::Now() {
    const Winmm& winmm = Functions();
    // If winmm.dll failed to load, getTime is null and the tick count is returned instead.
    return winmm.getTime != nullptr ? winmm.getTime() : GetTickCount();
}

bool SystemTimer::GetDevCaps(TIMECAPS& caps) {
    const Winmm& winmm = Functions();
    // Only MMSYSERR_NOERROR counts as success; any other code returns false.
    return winmm.getDevCaps != nullptr && winmm.getDevCaps(&caps, sizeof caps) == MMSYSERR_NOERROR;
}

bool SystemTimer::BeginPeriod(UINT period) {
    const Winmm& winmm = Functions();
    return winmm.beginPeriod != nullptr && winmm.beginPeriod(period) == TIMERR_NOERROR;
}

bool SystemTimer::EndPeriod(UINT period) {
    const Winmm& winmm = Functions();
    return winmm.endPeriod != nullptr && winmm.endPeriod(period) == TIMERR_NOERROR;
}
