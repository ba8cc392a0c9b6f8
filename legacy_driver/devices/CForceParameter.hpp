#pragma once
#include <cstdint>

// Record of SetForceParameter / GetForceParameter and of the IKVJoyForceAPI
// methods: which setting, and its value.
struct CForceParameter {
    uint32_t selector;
    uint32_t unused;
    uint32_t value;
};
