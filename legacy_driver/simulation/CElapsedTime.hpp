#pragma once
#include <cstdint>

// The time a simulation tick advances every effect by.
struct CElapsedTime {
    uint32_t milliseconds;
};
