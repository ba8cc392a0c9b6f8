#pragma once
// The base of every fake runtime object: QueryInterface over the listed
// interfaces, a reference count checked by the current FakeObjectLedger, and
// the IInspectable answers of an object without a runtime class.
//
// A fake that holds references to other objects drops them in
// on_final_release() (not only in its destructor), so the ledger sees them
// released when the fake itself is.
#include "Windows/winrt/WinRTObject.hpp"
#include "tests/winrtsim/FakeObjectLedger.hpp"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

namespace ffbtest::winrt {

using platform::winrt::ComPtr;

class FakeObjectBase {
public:
    FakeObjectBase();
    virtual ~FakeObjectBase();
    FakeObjectBase(const FakeObjectBase&) = delete;
    FakeObjectBase& operator=(const FakeObjectBase&) = delete;

    // The fake's type, for the ledger's reports.
    std::string fake_name() const;
    // References held now (0 once released).
    long references() const { return references_.load(); }
    bool released() const { return final_released_.load(); }

    // Makes QueryInterface refuse `iid` from now on (to test the callers'
    // failure paths).
    void refuse(const IID& iid);

    // The ledger ends while this object is still referenced: from now on it
    // is freed at its last release.
    void forget_ledger();

protected:
    ULONG add_reference();
    ULONG release_reference();
    bool refused(const IID& iid) const;
    // Records a fault when the object was already released; fakes call it
    // at the top of methods whose late use they want reported.
    void note_call(const char* method) const;
    // Reports a misuse of this object to its ledger.
    void record(const std::string& fault) const;
    // The last reference went: drop every reference held to other objects.
    virtual void on_final_release() {}

private:
    std::atomic<long> references_{1};
    std::atomic<bool> final_released_{false};
    std::atomic<FakeObjectLedger*> ledger_;
    // Guards the refused ids.
    mutable std::mutex refused_guard_;
    std::vector<IID> refused_;
};

template <class... Interfaces>
class FakeObject : public Interfaces..., public FakeObjectBase {
    using First = typename portix::winrt_detail::first_of<Interfaces...>::type;

public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
        note_call("QueryInterface");
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (refused(iid)) {
            return E_NOINTERFACE;
        }
        if (IsEqualGUID(iid, __uuidof(IUnknown)) || IsEqualGUID(iid, __uuidof(IAgileObject)) ||
            (std::is_base_of_v<IInspectable, First> && IsEqualGUID(iid, __uuidof(IInspectable)))) {
            *object = static_cast<First*>(this);
        } else {
            ((*object == nullptr && IsEqualGUID(iid, platform::winrt::iid_of<Interfaces>())
                  ? void(*object = static_cast<Interfaces*>(this))
                  : void()),
             ...);
        }
        if (*object == nullptr) {
            return E_NOINTERFACE;
        }
        add_reference();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return add_reference(); }
    ULONG STDMETHODCALLTYPE Release() override { return release_reference(); }

    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) {
        if (count != nullptr) {
            *count = 0;
        }
        if (iids != nullptr) {
            *iids = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) {
        if (name != nullptr) {
            *name = nullptr;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel*) { return E_NOTIMPL; }
};

// A new fake with its one reference in a ComPtr.
template <class T, class... Args>
ComPtr<T> make_fake(Args&&... args) {
    return platform::winrt::adopt(new T(std::forward<Args>(args)...));
}

} // namespace ffbtest::winrt
