#pragma once

#include "support/ComInterface.hpp"
#include "support/ReferenceCounter.hpp"

#include <windows.h>

#include <unknwn.h>

#include <functional>
#include <memory>

namespace Norv {

// The IClassFactory that DllGetClassObject hands out: makes objects of one
// class through a creator function and counts on the module lifetime counter
// while it lives.
class ServerClassFactory final : public IClassFactory {
public:
    using Creator = std::function<HRESULT(const IID& riid, void** ppv)>;

    // Returns a factory holding one reference, or null when it cannot be made.
    static ServerClassFactory* create(std::weak_ptr<ReferenceCounter> module_counter,
                                      Creator creator) noexcept;

    ServerClassFactory(const ServerClassFactory&) = delete;
    ServerClassFactory& operator=(const ServerClassFactory&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
    // A zero fLock without a matching non-zero one, once the module counter
    // stands at zero, changes nothing and gives E_UNEXPECTED.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) override;

private:
    ServerClassFactory(std::weak_ptr<ReferenceCounter> module_counter, Creator creator);
    ~ServerClassFactory() = default;

    // Frees itself at its last Release, just before the factory does.
    ComInterface* interface_ = nullptr;
    Creator creator_;
    std::weak_ptr<ReferenceCounter> module_counter_;
};

} // namespace Norv
