#include "support/ComInterface.hpp"

#include <new>
#include <stdexcept>
#include <utility>

namespace Norv {

ComInterface::ComInterface(std::weak_ptr<ReferenceCounter> module_counter, const IID& interface_id,
                           InterfaceGetter interface_getter)
    : module_counter_(std::move(module_counter)), interface_getter_(std::move(interface_getter)),
      interface_id_(interface_id) {
    object_count_.increment();
    if (const auto module = module_counter_.lock()) {
        module->increment();
    }
}

ComInterface::~ComInterface() {
    if (const auto module = module_counter_.lock()) {
        try {
            module->decrement();
        } catch (const std::runtime_error&) {
            // An unbalanced LockServer(FALSE) already took the module count to
            // zero; nothing is left to give back.
        }
    }
}

// No exception may leave a COM method into the caller's process: the
// counters lock a mutex, and a Release too many finds the count at zero.
HRESULT STDMETHODCALLTYPE ComInterface::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, interface_id_)) {
        return E_NOINTERFACE;
    }
    if (!interface_getter_) {
        return E_NOINTERFACE;
    }
    try {
        void* const pointer = interface_getter_();
        object_count_.increment();
        *ppv = pointer;
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

ULONG STDMETHODCALLTYPE ComInterface::AddRef() {
    try {
        return static_cast<ULONG>(object_count_.increment());
    } catch (...) {
        return 0;
    }
}

ULONG STDMETHODCALLTYPE ComInterface::Release() {
    std::uint64_t remaining = 0;
    try {
        remaining = object_count_.decrement();
    } catch (...) {
        // The count was already zero (or its lock failed): nothing of this
        // call's own is left to free.
        return 0;
    }
    if (remaining != 0) {
        return static_cast<ULONG>(remaining);
    }
    delete this;
    return 0;
}

} // namespace Norv
