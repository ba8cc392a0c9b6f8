/*
 * Implements the DirectInput effect-driver object: a reference-counted COM object that owns up to
 * 16 virtual devices, one per external id. DeviceID calls go through Announce to install or drop
 * the device in a slot. Every other effect call finds the device by id through DeviceOf and
 * forwards to it, answering E_INVALIDARG when the slot is empty or out of range.
 */
#include "legacy_driver/com/CFFDrv.hpp"

#include "legacy_driver/com/LegacyModule.hpp"

CFFDrv::CFFDrv() {
    // Holds the module for as long as this driver object exists; the destructor gives it back.
    DllAddRef();
}

CFFDrv::~CFFDrv() {
    // Each occupied slot gets Release before reset destroys it, the same order Announce uses when
    // a device is removed.
    for (auto& device : m_devices) {
        if (device) {
            device->Release();
            device.reset();
        }
    }
    DllRelease();
}

HRESULT CFFDrv::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirectInputEffectDriver) {
        // The reference is added before the pointer is handed out, so the caller owns one.
        AddRef();
        *ppv = static_cast<IDirectInputEffectDriver*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CFFDrv::AddRef() {
    return static_cast<ULONG>(m_references.fetch_add(1) + 1);
}

ULONG CFFDrv::Release() {
    // fetch_sub returns the old count, so left is the count after this release; at zero the object
    // deletes itself.
    const LONG left = m_references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return static_cast<ULONG>(left);
}

HRESULT CFFDrv::DeviceID(DWORD, DWORD, DWORD, DWORD, LPVOID) {
    // The base driver makes no device; CFFDrvFor overrides this to create one.
    return S_OK;
}

HRESULT CFFDrv::Announce(DWORD id, DWORD fBegin, std::unique_ptr<CVForceDevice> made) {
    // The table has 16 slots; a larger id would index past it.
    if (id >= DeviceSlots)
        return E_INVALIDARG;
    auto& slot = m_devices[id];
    if (fBegin != 0) {
        if (!made)
            return E_OUTOFMEMORY;
        // The old device lets go of the HID interface before the new one
        // opens it.
        slot.reset();
        slot = std::move(made);
        const HRESULT result = slot->Init(id);
        if (FAILED(result)) {
            // A device that cannot be opened has no thread to play effects
            // on: DirectInput learns why, and the id stays without a device.
            slot->Release();
            slot.reset();
            return result;
        }
        return S_OK;
    }
    // Removing an id that has no device still succeeds, so repeated removals are harmless.
    if (slot) {
        slot->Release();
        slot.reset();
    }
    return S_OK;
}

HRESULT CFFDrv::GetVersions(LPDIDRIVERVERSIONS pvers) {
    if (pvers == nullptr)
        return E_POINTER;
    // A caller structure smaller than DIDRIVERVERSIONS is refused; a larger one is accepted, and
    // its size field is rewritten to the exact size.
    if (pvers->dwSize < sizeof(DIDRIVERVERSIONS))
        return E_INVALIDARG;
    pvers->dwSize = sizeof(DIDRIVERVERSIONS);
    pvers->dwFirmwareRevision = Version;
    pvers->dwHardwareRevision = Version;
    pvers->dwFFDriverVersion = Version;
    return S_OK;
}

CVForceDevice* CFFDrv::DeviceOf(DWORD id) const {
    return id < DeviceSlots ? m_devices[id].get() : nullptr;
}

HRESULT CFFDrv::Escape(DWORD dwID, DWORD dwEffect, LPDIEFFESCAPE pesc) {
    CVForceDevice* device = DeviceOf(dwID);
    if (device == nullptr)
        return E_INVALIDARG;
    // The device answers Escape with a bool, which is mapped to S_OK or E_FAIL.
    return device->Escape(dwEffect, pesc) ? S_OK : E_FAIL;
}

HRESULT CFFDrv::SetGain(DWORD dwID, DWORD dwGain) {
    CVForceDevice* device = DeviceOf(dwID);
    return device != nullptr ? device->SetGain(dwGain) : E_INVALIDARG;
}

HRESULT CFFDrv::SendForceFeedbackCommand(DWORD dwID, DWORD dwCommand) {
    CVForceDevice* device = DeviceOf(dwID);
    return device != nullptr ? device->SendForceFeedbackCommand(dwCommand) : E_INVALIDARG;
}

HRESULT CFFDrv::GetForceFeedbackState(DWORD dwID, LPDIDEVICESTATE pds) {
    CVForceDevice* device = DeviceOf(dwID);
    return device != nullptr ? device->GetForceFeedbackState(pds) : E_INVALIDARG;
}

HRESULT CFFDrv::DownloadEffect(DWORD dwID, DWORD dwEffectID, LPDWORD pdwEffect, LPCDIEFFECT peff,
                               DWORD dwFlags) {
    CVForceDevice* device = DeviceOf(dwID);
    if (device == nullptr)
        return E_INVALIDARG;
    if (pdwEffect == nullptr)
        return E_POINTER;
    // The caller's handle goes in (non-zero when an effect already downloaded is being changed),
    // and whatever the device leaves is copied back, even when the call fails.
    uint32_t handle = *pdwEffect;
    const HRESULT result = device->DownloadEffect(dwEffectID, &handle, peff, dwFlags);
    *pdwEffect = handle;
    return result;
}

HRESULT CFFDrv::DestroyEffect(DWORD dwID, DWORD dwEffect) {
    CVForceDevice* device = DeviceOf(dwID);
    return device != nullptr ? device->DestroyEffect(dwEffect) : E_INVALIDARG;
}

HRESULT CFFDrv::StartEffect(DWORD dwID, DWORD dwEffect, DWORD dwMode, DWORD dwCount) {
    CVForceDevice* device = DeviceOf(dwID);
    return device != nullptr ? device->StartEffect(dwEffect, dwMode, dwCount) : E_INVALIDARG;
}

HRESULT CFFDrv::StopEffect(DWORD dwID, DWORD dwEffect) {
    CVForceDevice* device = DeviceOf(dwID);
    return device != nullptr ? device->StopEffect(dwEffect) : E_INVALIDARG;
}

HRESULT CFFDrv::GetEffectStatus(DWORD dwID, DWORD dwEffect, LPDWORD pdwStatus) {
    CVForceDevice* device = DeviceOf(dwID);
    if (device == nullptr)
        return E_INVALIDARG;
    if (pdwStatus == nullptr)
        return E_POINTER;
    // The status is passed in and copied back out the same way as the handle in DownloadEffect.
    uint32_t status = *pdwStatus;
    const HRESULT result = device->GetEffectStatus(dwEffect, &status);
    *pdwStatus = status;
    return result;
}
