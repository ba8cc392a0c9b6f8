/*
 * Serves the force-parameter interface. Each Set or Get call first has its code and pointer
 * checked. It then builds a fresh wheel device, forwards the record to it, and destroys that
 * device on return.
 */
#include "legacy_driver/com/CKVJoyForceAPI.hpp"

#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/models/CVZephalWheelDevice.hpp"

#include <memory>
#include <new>

namespace {

constexpr DWORD SetCode = 63;
constexpr DWORD GetCode = 65;

// Runs a call on a wheel device made for it alone.
template <typename Call>
HRESULT OnOwnWheel(DWORD code, CForceParameter* parameter, Call call) {
    // Only SetCode and GetCode are accepted, and the code is checked before the pointer, so a
    // wrong code is reported even when the record is null.
    if (code != SetCode && code != GetCode)
        return E_NOTIMPL;
    if (parameter == nullptr)
        return E_POINTER;
    // An allocation failure is reported as E_OUTOFMEMORY instead of being thrown.
    std::unique_ptr<CVZephalWheelDevice> device(new (std::nothrow) CVZephalWheelDevice());
    if (!device)
        return E_OUTOFMEMORY;
    return call(*device, parameter);
}

} // namespace

CKVJoyForceAPI::CKVJoyForceAPI() {
    DllAddRef();
}

CKVJoyForceAPI::~CKVJoyForceAPI() {
    DllRelease();
}

HRESULT CKVJoyForceAPI::QueryInterface(REFIID riid, void** ppv) {
    // A null out pointer answers E_INVALIDARG here, unlike the effect driver's E_POINTER.
    if (ppv == nullptr)
        return E_INVALIDARG;
    *ppv = nullptr;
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
    // left is the count after this release; the object deletes itself at zero.
    const ULONG left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT CKVJoyForceAPI::SetForceParameter(DWORD code, CForceParameter* parameter) {
    return OnOwnWheel(code, parameter, [](CVZephalWheelDevice& device, CForceParameter* p) {
        return device.SetForceParameter(p);
    });
}

HRESULT CKVJoyForceAPI::GetForceParameter(DWORD code, CForceParameter* parameter) {
    return OnOwnWheel(code, parameter, [](CVZephalWheelDevice& device, CForceParameter* p) {
        return device.GetForceParameter(p);
    });
}
