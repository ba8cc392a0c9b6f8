#pragma once

#include <cstddef>

// The test program replaces the global operator new and delete (see
// AllocationControl.cpp) so that a test can make one allocation fail or keep
// freed blocks from being handed out again. Both act on the calling thread
// only and only while their scope lives; keep gtest assertions out of it.
namespace ffbtest::support {

// Makes the allocation with the given number (0 = the next one) of this
// thread throw std::bad_alloc (or give null for the nothrow forms).
class FailingAllocation {
public:
    explicit FailingAllocation(int allocations_before_failure);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the chosen allocation came, and so failed.
    bool failed() const;
    // Blocks allocated in the scope and not freed yet (negative when the
    // scope freed older ones).
    long outstanding() const;

private:
    long live_at_start_;
};

// Holds back the blocks freed in the scope (up to a few dozen) and frees
// them at its end, so that a call on an object that has just freed itself
// meets that object's last state instead of a reused block.
class KeptFreedMemory {
public:
    KeptFreedMemory();
    ~KeptFreedMemory();
    KeptFreedMemory(const KeptFreedMemory&) = delete;
    KeptFreedMemory& operator=(const KeptFreedMemory&) = delete;
};

} // namespace ffbtest::support
