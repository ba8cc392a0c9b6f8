/*
 * Raises the system timer resolution for a scope. Begin requests the smallest supported period, at
 * least 1 ms, and does nothing if the caps can't be read; End or the destructor releases it once.
 */
#include "legacy_driver/CTimerPeriod.hpp"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>

CTimerPeriod::~CTimerPeriod() {
    End();
}

void CTimerPeriod::Begin() {
    if (active != 0)
        return;
    TIMECAPS caps{};
    if (timeGetDevCaps(&caps, sizeof caps) != MMSYSERR_NOERROR)
        return;
    period = std::min<uint32_t>(std::max<uint32_t>(1, caps.wPeriodMin), caps.wPeriodMax);
    timeBeginPeriod(period);
    active = 1;
}

void CTimerPeriod::End() {
    if (active == 0)
        return;
    timeEndPeriod(period);
    active = 0;
}
