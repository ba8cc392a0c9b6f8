#pragma once

#include <cstdint>

// The core test program replaces the global operator new to count the
// allocations of each thread (AllocationCounter.cpp). Sanitizer builds keep
// their own allocator and count nothing.
namespace ffbtest::core {

// Whether this build counts allocations.
bool allocations_counted();

// Allocations made so far by the calling thread.
std::uint64_t thread_allocations();

} // namespace ffbtest::core
