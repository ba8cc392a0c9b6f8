#pragma once

#include "support/ReferenceCounter.hpp"

#include <windows.h>

#include <unknwn.h>

#include <functional>
#include <memory>

namespace Norv {

// IUnknown of one COM object: answers IUnknown and one further interface id
// with the pointer its owner supplies, and frees itself at its last Release.
// While it lives it counts once on the driver's module lifetime counter,
// which it never keeps alive.
class ComInterface final : public IUnknown {
public:
    using InterfaceGetter = std::function<void*()>;

    // Starts with a count of 1. Make it with new; the last Release deletes it.
    ComInterface(std::weak_ptr<ReferenceCounter> module_counter, const IID& interface_id,
                 InterfaceGetter interface_getter);
    ComInterface(const ComInterface&) = delete;
    ComInterface& operator=(const ComInterface&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

private:
    ~ComInterface();

    ReferenceCounter object_count_;
    std::weak_ptr<ReferenceCounter> module_counter_;
    InterfaceGetter interface_getter_;
    IID interface_id_;
};

} // namespace Norv
