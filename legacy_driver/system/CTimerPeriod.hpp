#pragma once
#include <cstdint>

// Raises the system timer resolution while a time stamp is taken, so that
// SystemTimer::Now (timeGetTime) is read at the finest resolution; End (or
// destruction) undoes it.
class CTimerPeriod {
public:
    CTimerPeriod() = default;
    ~CTimerPeriod();
    CTimerPeriod(const CTimerPeriod&) = delete;
    CTimerPeriod& operator=(const CTimerPeriod&) = delete;

    void Begin();
    void End();

    uint32_t time = 0;
    uint32_t period = 0;
    uint32_t active = 0;
};
