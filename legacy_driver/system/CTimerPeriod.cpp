/*
 * Begin and End pair one timer-period request; active is set only after BeginPeriod succeeds, so
 * End and the destructor end only a period that was granted.
 */
#include "legacy_driver/system/CTimerPeriod.hpp"

#include "legacy_driver/system/SystemTimer.hpp"

#include <algorithm>

CTimerPeriod::~CTimerPeriod() {
    End();
}

void CTimerPeriod::Begin() {
    if (active != 0)
        return;
    TIMECAPS caps{};
    if (!SystemTimer::GetDevCaps(caps))
        return;
    // This picks the finest period the caps allow, but never below 1: a wPeriodMin of 0 gives 1.
    period = std::min<uint32_t>(std::max<uint32_t>(1, caps.wPeriodMin), caps.wPeriodMax);
    if (!SystemTimer::BeginPeriod(period))
        return;
    active = 1;
}

void CTimerPeriod::End() {
    if (active == 0)
        return;
    SystemTimer::EndPeriod(period);
    active = 0;
}
