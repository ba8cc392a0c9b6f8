#pragma once

#include "Windows/hid/CooldownAllocatorSharedState.hpp"

#include <cstddef>
#include <memory>
#include <new>

namespace portix {

// A standard allocator over a CooldownAllocatorSharedState: blocks come from
// the rested ones when one is ready and go back to rest when released. Used
// with std::allocate_shared, so an OVERLAPPED and its reference counts form
// one block that rests as a whole.
template <class T>
class CooldownAllocator {
public:
    using value_type = T;

    explicit CooldownAllocator(std::shared_ptr<CooldownAllocatorSharedState> state) noexcept
        : state_(std::move(state)) {}
    template <class U>
    CooldownAllocator(const CooldownAllocator<U>& other) noexcept : state_(other.state()) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        void* block = state_->take(bytes);
        if (block == nullptr) {
            block = ::operator new(bytes);
        }
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t n) noexcept { state_->give_back(block, n * sizeof(T)); }

    const std::shared_ptr<CooldownAllocatorSharedState>& state() const noexcept { return state_; }

    template <class U>
    bool operator==(const CooldownAllocator<U>& other) const noexcept {
        return state_ == other.state();
    }

private:
    std::shared_ptr<CooldownAllocatorSharedState> state_;
};

} // namespace portix
