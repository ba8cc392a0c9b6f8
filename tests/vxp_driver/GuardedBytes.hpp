// Memory that ends right before an inaccessible page: a read of even one byte
// past the end faults. Shows that a caller's short array or block is never
// read past.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstring>

namespace ffbtest::vxp {

class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t size) : size_(size) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<std::byte*>(
            VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    ~GuardedBytes() { VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    void* data() const { return base_ + page_ - size_; }
    template <class T>
    T* as() const {
        return static_cast<T*>(data());
    }
    // Copies the first `size` bytes of `value` in.
    template <class T>
    void fill(const T& value) {
        std::memcpy(data(), &value, size_ < sizeof value ? size_ : sizeof value);
    }

private:
    std::size_t size_;
    std::size_t page_ = 0;
    std::byte* base_ = nullptr;
};

} // namespace ffbtest::vxp
