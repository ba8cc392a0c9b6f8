#pragma once
#include <cstdint>

// Millisecond clock of the simulation ticks (timeGetTime in the driver). Tests
// put their own clock in so that the time an effect advances per tick is
// known.
class ISimClock {
public:
    virtual ~ISimClock() = default;
    virtual uint32_t Now() = 0;
};

// The driver's clock: timeGetTime.
ISimClock& SystemSimClock();
