/*
 * A reference-counted COM object exposing IKVJoyForceAPI that keeps the module alive from its
 * construction to its destruction. Both parameter calls accept only codes 63 and 65 and reject a
 * null parameter. They then hand the parameter to a fresh wheel device that is created for that
 * single call and freed on return.
 */
#include "legacy_driver/CKVJoyForceAPI.hpp"

#include "legacy_driver/CVZephalWheelDevice.hpp"
#include "legacy_driver/LegacyModule.hpp"

#include <memory>
#include <new>

namespace {

constexpr DWORD SetCode = 63;
constexpr DWORD GetCode = 65;

} // namespace

CKVJoyForceAPI::CKVJoyForceAPI() {
    DllAddRef();
}

CKVJoyForceAPI::~CKVJoyForceAPI() {
    DllRelease();
}

HRESULT CKVJoyForceAPI::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
    // Only IUnknown and IKVJoyForceAPI are served; for anything else *ppv stays null.
    if (riid != IID_IUnknown && riid != IID_IKVJoyForceAPI)
        return E_NOINTERFACE;
    *ppv = static_cast<IKVJoyForceAPI*>(this);
    AddRef();
    return S_OK;
}

ULONG CKVJoyForceAPI::AddRef() {
    return m_references.fetch_add(1) + 1;
}

ULONG CKVJoyForceAPI::Release() {
    // The count after the decrement decides deletion, so only the release that reaches zero
    // deletes, and it returns the local count without touching members.
    const ULONG left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CKVJoyForceAPI::SetForceParameter(DWORD code, CForceParameter* parameter) {
    if (code != SetCode && code != GetCode)
        return E_NOTIMPL;
    if (parameter == nullptr)
        return E_POINTER;
    // A failed allocation yields E_OUTOFMEMORY instead of throwing.
    std::unique_ptr<CVZephalWheelDevice> device(new (std::nothrow) CVZephalWheelDevice());
    if (!device)
        return E_OUTOFMEMORY;
    return device->SetForceParameter(parameter);
}

HRESULT CKVJoyForceAPI::GetForceParameter(DWORD code, CForceParameter* parameter) {
    if (code != SetCode && code != GetCode)
        return E_NOTIMPL;
    if (parameter == nullptr)
        return E_POINTER;
    std::unique_ptr<CVZephalWheelDevice> device(new (std::nothrow) CVZephalWheelDevice());
    if (!device)
        return E_OUTOFMEMORY;
    return device->GetForceParameter(parameter);
}
