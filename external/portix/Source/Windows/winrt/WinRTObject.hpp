/*
 * Each concrete object derives from WinRTObject with the interfaces it implements, and
 * make_winrt_object puts the new object's starting reference into a ComPtr. The first listed
 * interface gives the object its IUnknown identity. QueryInterface, the weak-reference target and
 * the free-threaded marshaler all use that one pointer. extras_guard_ serializes the lazy creation
 * of the weak target and the marshaler. The destructor clears the object pointer that the weak
 * references share, taking the target's own guard to do it.
 */
#pragma once
// The base of the library's own runtime objects (collections, completion
// handlers): reference counting, QueryInterface over the listed interfaces,
// weak references, and agility (IAgileObject and the free-threaded
// marshaler), so the runtime may call them on any of its threads.
#include "Windows/winrt/WinRTEntryPoints.hpp"
#include "Windows/winrt/WinRTWeakReference.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace portix {

namespace winrt_detail {

// Picks the first type of the pack. It is used only to choose the identity pointer and to decide
// whether IInspectable is offered.
template <class First, class... Rest>
struct first_of {
    using type = First;
};

using CreateFreeThreadedMarshaler = HRESULT(WINAPI*)(IUnknown* outer, IUnknown** marshaler);
using TaskMemAlloc = void*(WINAPI*)(SIZE_T size);

} // namespace winrt_detail

template <class... Interfaces>
class WinRTObject : public Interfaces..., public platform::winrt::IWeakReferenceSource {
    using First = typename winrt_detail::first_of<Interfaces...>::type;

public:
    WinRTObject() = default;
    WinRTObject(const WinRTObject&) = delete;
    WinRTObject& operator=(const WinRTObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        // IUnknown, IAgileObject and (when the first interface derives from it) IInspectable all
        // answer the same identity pointer, as COM identity requires.
        if (IsEqualGUID(iid, __uuidof(IUnknown)) || IsEqualGUID(iid, __uuidof(IAgileObject)) ||
            (std::is_base_of_v<IInspectable, First> && IsEqualGUID(iid, __uuidof(IInspectable)))) {
            *object = identity();
        } else if (IsEqualGUID(iid, __uuidof(platform::winrt::IWeakReferenceSource))) {
            *object = static_cast<platform::winrt::IWeakReferenceSource*>(this);
        } else if (IsEqualGUID(iid, __uuidof(IMarshal))) {
            IUnknown* marshaler = free_threaded_marshaler();
            // The marshaler's own QueryInterface supplies the reference, so this branch returns
            // before the AddRef below.
            return marshaler != nullptr ? marshaler->QueryInterface(iid, object) : E_NOINTERFACE;
        } else {
            ((*object == nullptr && IsEqualGUID(iid, platform::winrt::iid_of<Interfaces>())
                  ? void(*object = static_cast<Interfaces*>(this))
                  : void()),
             ...);
        }
        // Reached with null when no branch matched. The fold over Interfaces takes the first
        // interface whose iid matches and skips later ones, because *object is no longer null by
        // then.
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }

    // Atomic, so the runtime may add and drop references from any thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

    ULONG STDMETHODCALLTYPE Release() override {
        // Only Release deletes the object, because the destructor is protected. The count reaching
        // zero is the single point of destruction.
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    // IInspectable, for the interfaces that derive from it.
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) {
        if (count == nullptr || iids == nullptr) {
            return E_POINTER;
        }
        // Resolved once per instantiation of this template and kept for the life of the process.
        static const auto allocate =
            reinterpret_cast<winrt_detail::TaskMemAlloc>(combase_entry("CoTaskMemAlloc"));
        constexpr ULONG kCount = sizeof...(Interfaces);
        *count = 0;
        *iids = nullptr;
        if (allocate == nullptr) {
            return E_OUTOFMEMORY;
        }
        *iids = static_cast<IID*>(allocate(sizeof(IID) * kCount));
        if (*iids == nullptr) {
            return E_OUTOFMEMORY;
        }
        // The IIDs are filled in the order the interfaces are listed. The caller frees the array
        // with the task allocator.
        ULONG at = 0;
        ((void)((*iids)[at++] = platform::winrt::iid_of<Interfaces>()), ...);
        *count = kCount;
        return S_OK;
    }
    // These objects have no runtime class.
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) {
        if (name != nullptr) {
            *name = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) { return E_NOTIMPL; }

    HRESULT STDMETHODCALLTYPE
    GetWeakReference(platform::winrt::IWeakReference** reference) override {
        if (reference == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(extras_guard_);
        // One target is made lazily and shared by every weak reference handed out. It records the
        // identity and the address of the reference count.
        if (!weak_target_) {
            weak_target_ = std::make_shared<winrt_detail::WeakTarget>();
            weak_target_->object = identity();
            weak_target_->references = &references_;
        }
        *reference = new winrt_detail::WeakReference(weak_target_);
        return S_OK;
    }

    // A new reference unless the count already reached zero (the object is
    // being destroyed): for holders that keep a plain pointer to it.
    bool try_add_reference() { return winrt_detail::add_reference_if_alive(references_); }

protected:
    virtual ~WinRTObject() {
        if (weak_target_) {
            std::lock_guard lock(weak_target_->guard);
            weak_target_->object = nullptr;
        }
        if (marshaler_ != nullptr) {
            marshaler_->Release();
        }
    }

    IUnknown* identity() { return static_cast<First*>(this); }

private:
    IUnknown* free_threaded_marshaler() {
        static const auto create = reinterpret_cast<winrt_detail::CreateFreeThreadedMarshaler>(
            combase_entry("CoCreateFreeThreadedMarshaler"));
        std::lock_guard lock(extras_guard_);
        if (marshaler_ == nullptr && create != nullptr) {
            // A negative HRESULT means failure. marshaler_ is set back to null so that a later
            // IMarshal query tries again.
            if (create(identity(), &marshaler_) < 0) {
                marshaler_ = nullptr;
            }
        }
        return marshaler_;
    }

    // Starts at 1 for the creator's reference, which make_winrt_object takes over.
    std::atomic<ULONG> references_{1};
    std::mutex extras_guard_;
    std::shared_ptr<winrt_detail::WeakTarget> weak_target_;
    IUnknown* marshaler_ = nullptr;
};

// A new object with its one reference in a ComPtr.
template <class T, class... Args>
platform::winrt::ComPtr<T> make_winrt_object(Args&&... args) {
    // The new T starts with a count of 1, so the returned ComPtr is its only owner.
    return platform::winrt::adopt(new T(std::forward<Args>(args)...));
}

} // namespace portix
