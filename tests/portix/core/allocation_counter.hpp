#pragma once

#include <cstdint>

// The core test program replaces the global operator new to count the
// allocations of each thread (allocation_counter.cpp). Sanitizer builds keep
// their own allocator and count nothing.
namespace portix_test {

// Whether this build counts allocations.
bool allocations_counted();

// Allocations made so far by the calling thread.
std::uint64_t thread_allocations();

} // namespace portix_test
