#pragma once
// The weak reference our runtime objects hand out: it resolves to the
// object while the object lives and to null afterwards.
#include "platform/WinRT.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace portix::winrt_detail {

// What an object and its weak references share: the object's address while
// it lives and its reference count to try to take a strong reference from.
struct WeakTarget {
    std::mutex guard;
    IUnknown* object = nullptr;
    std::atomic<ULONG>* references = nullptr;
};

// Adds a reference unless the count already reached zero.
inline bool add_reference_if_alive(std::atomic<ULONG>& references) {
    ULONG current = references.load();
    while (current != 0) {
        if (references.compare_exchange_weak(current, current + 1)) {
            return true;
        }
    }
    return false;
}

class WeakReference final : public platform::winrt::IWeakReference {
public:
    explicit WeakReference(std::shared_ptr<WeakTarget> target) : target_(std::move(target)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualGUID(iid, __uuidof(IUnknown)) ||
            IsEqualGUID(iid, __uuidof(platform::winrt::IWeakReference))) {
            *object = static_cast<platform::winrt::IWeakReference*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // A new reference to the object, or null once it is gone.
    HRESULT STDMETHODCALLTYPE Resolve(REFIID iid, IInspectable** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        IUnknown* alive = nullptr;
        {
            std::lock_guard lock(target_->guard);
            if (target_->object != nullptr && add_reference_if_alive(*target_->references)) {
                alive = target_->object;
            }
        }
        if (alive == nullptr) {
            return S_OK;
        }
        // Outside the lock: the last Release may destroy the object, whose
        // destructor takes the lock.
        const HRESULT result = alive->QueryInterface(iid, reinterpret_cast<void**>(object));
        alive->Release();
        return result;
    }

private:
    std::shared_ptr<WeakTarget> target_;
    std::atomic<ULONG> references_{1};
};

} // namespace portix::winrt_detail
