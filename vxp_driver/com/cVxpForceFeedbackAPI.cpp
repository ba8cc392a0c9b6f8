/*
 * Gives the presence object its COM identity. Each live object holds one module lock from its
 * constructor to its destructor. create hands the object out through QueryInterface, and Release
 * deletes it once the atomic count reaches zero.
 */
#include "vxp_driver/com/cVxpForceFeedbackAPI.hpp"

#include "support/ModuleLifetime.hpp"

#include <new>

cVxpForceFeedbackAPI::cVxpForceFeedbackAPI() {
    Norv::module_lock();
}

cVxpForceFeedbackAPI::~cVxpForceFeedbackAPI() {
    Norv::module_unlock();
}

HRESULT cVxpForceFeedbackAPI::create(const IID& riid, void** ppv) {
    auto* object = new (std::nothrow) cVxpForceFeedbackAPI();
    if (object == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT result = object->QueryInterface(riid, ppv);
    // Frees the object when the interface was refused.
    object->Release();
    return result;
}

HRESULT cVxpForceFeedbackAPI::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IVxpForceFeedbackAPI)
        return E_NOINTERFACE;
    *ppv = static_cast<IVxpForceFeedbackAPI*>(this);
    AddRef();
    return S_OK;
}

ULONG cVxpForceFeedbackAPI::AddRef() {
    return references_.fetch_add(1) + 1;
}

ULONG cVxpForceFeedbackAPI::Release() {
    // fetch_sub returns the old count, so subtracting one gives the count now left.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}
