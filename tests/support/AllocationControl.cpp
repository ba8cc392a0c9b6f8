/*
 * Replaces every global operator new and delete form with two per-thread helpers. allocate counts
 * down a FailingAllocation's budget and returns null when it reaches zero; the throwing forms turn
 * that null into std::bad_alloc, and the nothrow forms pass it on. release either parks the block
 * in a small per-thread array while a KeptFreedMemory lives, or frees it. live_allocations is
 * blocks handed out minus blocks released on this thread, and outstanding() measures it from the
 * scope's start.
 */
#include "tests/support/AllocationControl.hpp"

#include <cstdlib>
#include <new>

namespace {

// Per-thread switches of the replaced allocation functions; they are global
// because operator new is.
thread_local int allocations_until_failure = -1; // -1: none fails
thread_local bool allocation_failed = false;
thread_local long live_allocations = 0;

constexpr int kept_capacity = 64;
thread_local bool keep_freed = false;
thread_local void* kept_blocks[kept_capacity];
thread_local int kept_count = 0;

void* allocate(std::size_t size) noexcept {
    // Zero marks the chosen allocation. It fails once, and the counter returns to -1 so that later
    // ones succeed; for example, FailingAllocation(2) lets two allocations through and fails the
    // third.
    if (allocations_until_failure == 0) {
        allocations_until_failure = -1;
        allocation_failed = true;
        return nullptr;
    }
    if (allocations_until_failure > 0) {
        --allocations_until_failure;
    }
    // malloc(0) may return null, which would be counted as a failure; asking for one byte keeps a
    // zero-size request successful.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++live_allocations;
    }
    return block;
}

void release(void* block) noexcept {
    if (block == nullptr) {
        return;
    }
    --live_allocations;
    // Once 64 blocks are held, any further freed block is released at once.
    if (keep_freed && kept_count < kept_capacity) {
        kept_blocks[kept_count++] = block;
        return;
    }
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    void* block = allocate(size);
    if (block == nullptr) {
        throw std::bad_alloc();
    }
    return block;
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, std::size_t) noexcept {
    release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}

namespace ffbtest::support {

// The baseline is taken before the budget is armed, so only allocations made inside the scope
// count towards outstanding().
FailingAllocation::FailingAllocation(int allocations_before_failure)
    : live_at_start_(live_allocations) {
    allocation_failed = false;
    allocations_until_failure = allocations_before_failure;
}

FailingAllocation::~FailingAllocation() {
    allocations_until_failure = -1;
}

bool FailingAllocation::failed() const {
    return allocation_failed;
}

long FailingAllocation::outstanding() const {
    return live_allocations - live_at_start_;
}

KeptFreedMemory::KeptFreedMemory() {
    keep_freed = true;
}

KeptFreedMemory::~KeptFreedMemory() {
    keep_freed = false;
    while (kept_count > 0) {
        std::free(kept_blocks[--kept_count]);
    }
}

} // namespace ffbtest::support
