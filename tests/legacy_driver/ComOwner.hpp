#pragma once
// Holds one reference to a COM object and releases it when it goes, so that a
// test that stops at a failed assertion leaks no object (and no module count).
#include <windows.h>

#include <utility>

namespace ffbtest::legacy {

template <typename T>
class ComOwner {
public:
    ComOwner() = default;
    explicit ComOwner(T* object) : m_object(object) {}
    ~ComOwner() { Reset(); }
    ComOwner(ComOwner&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    ComOwner& operator=(ComOwner&& other) noexcept {
        if (this != &other) {
            Reset();
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }
    ComOwner(const ComOwner&) = delete;
    ComOwner& operator=(const ComOwner&) = delete;

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // The out-parameter of a call that hands out a reference; whatever was
    // held is released first.
    void** Put() {
        Reset();
        return reinterpret_cast<void**>(&m_object);
    }

    // Releases the reference now and returns the count Release gave (0 when
    // nothing was held).
    ULONG Reset() {
        T* object = std::exchange(m_object, nullptr);
        return object != nullptr ? object->Release() : 0;
    }

private:
    T* m_object = nullptr;
};

} // namespace ffbtest::legacy
