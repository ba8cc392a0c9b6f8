#include "tests/portix/core/AllocationCounter.hpp"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PORTIX_TEST_COUNTS_ALLOCATIONS 0
#else
#define PORTIX_TEST_COUNTS_ALLOCATIONS 1
#endif

namespace {

// Global because operator new is; each thread counts its own.
thread_local std::uint64_t counted = 0;

} // namespace

#if PORTIX_TEST_COUNTS_ALLOCATIONS

// The array and nothrow forms of the standard library forward to these.
void* operator new(std::size_t size) {
    ++counted;
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

#endif

namespace ffbtest::core {

bool allocations_counted() {
    return PORTIX_TEST_COUNTS_ALLOCATIONS != 0;
}

std::uint64_t thread_allocations() {
    return counted;
}

} // namespace ffbtest::core
