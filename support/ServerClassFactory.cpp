#include "support/ServerClassFactory.hpp"

#include <new>
#include <utility>

namespace Norv {

ServerClassFactory::ServerClassFactory(std::weak_ptr<ReferenceCounter> module_counter,
                                       Creator creator)
    : creator_(std::move(creator)), module_counter_(std::move(module_counter)) {}

ServerClassFactory* ServerClassFactory::create(std::weak_ptr<ReferenceCounter> module_counter,
                                               Creator creator) noexcept {
    // No exception may reach DllGetClassObject: any failure, out of memory
    // above all, gives null, which the caller reports as E_OUTOFMEMORY.
    ServerClassFactory* factory = nullptr;
    try {
        factory = new ServerClassFactory(module_counter, std::move(creator));
        factory->interface_ =
            new ComInterface(std::move(module_counter), IID_IClassFactory, [factory] {
                return static_cast<void*>(static_cast<IClassFactory*>(factory));
            });
        return factory;
    } catch (...) {
        delete factory;
        return nullptr;
    }
}

HRESULT STDMETHODCALLTYPE ServerClassFactory::QueryInterface(REFIID riid, void** ppv) {
    return interface_->QueryInterface(riid, ppv);
}

ULONG STDMETHODCALLTYPE ServerClassFactory::AddRef() {
    return interface_->AddRef();
}

ULONG STDMETHODCALLTYPE ServerClassFactory::Release() {
    const ULONG remaining = interface_->Release();
    if (remaining != 0) {
        return remaining;
    }
    interface_ = nullptr;
    delete this;
    return 0;
}

HRESULT STDMETHODCALLTYPE ServerClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid,
                                                             void** ppv) {
    if (pUnkOuter != nullptr || !creator_) {
        if (ppv != nullptr) {
            *ppv = nullptr;
        }
        return pUnkOuter != nullptr ? CLASS_E_NOAGGREGATION : E_NOTIMPL;
    }
    // No exception may leave a COM method into the caller's process.
    try {
        return creator_(riid, ppv);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_UNEXPECTED;
    }
}

HRESULT STDMETHODCALLTYPE ServerClassFactory::LockServer(BOOL fLock) {
    const auto module = module_counter_.lock();
    if (!module) {
        return S_FALSE;
    }
    // The counter refuses a decrement at zero with an exception, which must
    // not reach the client.
    try {
        if (fLock) {
            module->increment();
        } else {
            module->decrement();
        }
    } catch (...) {
        return E_UNEXPECTED;
    }
    return S_OK;
}

} // namespace Norv
