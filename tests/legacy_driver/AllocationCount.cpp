/*
 * Replaces the global allocation and deallocation operators so that each allocation reaching them
 * on one watched thread bumps a counter. An AllocationCount sets that thread on construction and
 * clears it on destruction, and Value reads the count. Other threads pass straight to malloc
 * uncounted.
 */
#include "tests/legacy_driver/AllocationCount.hpp"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<DWORD> g_watchedThread{0};
std::atomic<uint32_t> g_allocations{0};

void* Allocate(std::size_t size) {
    if (g_watchedThread.load(std::memory_order_relaxed) == GetCurrentThreadId())
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    // A zero-byte request asks malloc for one byte, so operator new does not see a null and throw
    // bad_alloc for size 0.
    return std::malloc(size == 0 ? 1 : size);
}

} // namespace

// The replaceable global operators; the array forms reach these.
void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace ffbtest::legacy {

AllocationCount::AllocationCount() {
    // The count is zeroed before the thread is watched, so only this scope's allocations show.
    g_allocations = 0;
    g_watchedThread = GetCurrentThreadId();
}

AllocationCount::~AllocationCount() {
    g_watchedThread = 0;
}

uint32_t AllocationCount::Value() const {
    return g_allocations.load();
}

} // namespace ffbtest::legacy
