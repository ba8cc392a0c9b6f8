#pragma once
#include <cstdint>

namespace ffbtest::legacy {

// Counts the allocations made on the constructing thread while it lives.
// Every allocation of the test program goes through the counting operators
// of AllocationCount.cpp; those of other threads are not counted.
class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    uint32_t Value() const;
};

} // namespace ffbtest::legacy
