#include "support/ComInterface.hpp"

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
    *ppv = interface_getter_();
    object_count_.increment();
    return S_OK;
}

ULONG STDMETHODCALLTYPE ComInterface::AddRef() {
    return static_cast<ULONG>(object_count_.increment());
}

ULONG STDMETHODCALLTYPE ComInterface::Release() {
    const std::uint64_t remaining = object_count_.decrement();
    if (remaining != 0) {
        return static_cast<ULONG>(remaining);
    }
    delete this;
    return 0;
}

} // namespace Norv
