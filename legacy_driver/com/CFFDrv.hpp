#pragma once
#include "legacy_driver/devices/CVForceDevice.hpp"

#include <windows.h>

#include <dinput.h>
#include <dinputd.h>

#include <array>
#include <atomic>
#include <memory>

// The legacy driver's IDirectInputEffectDriver: one virtual device per
// DirectInput external joystick id (0 to 15); every effect-driver call goes to
// the device of its id. The per-model classes (CFFDrvFor) make their model's
// device in DeviceID; CFFDrv itself makes none.
class CFFDrv : public IDirectInputEffectDriver {
public:
    static constexpr DWORD DeviceSlots = 16;
    static constexpr DWORD Version = 0x010003E7;

    CFFDrv();
    virtual ~CFFDrv();
    CFFDrv(const CFFDrv&) = delete;
    CFFDrv& operator=(const CFFDrv&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DeviceID(DWORD dwDIVer, DWORD dwExternalID, DWORD fBegin,
                                       DWORD dwInternalId, LPVOID lpHIDInfo) override;
    HRESULT STDMETHODCALLTYPE GetVersions(LPDIDRIVERVERSIONS pvers) override;
    HRESULT STDMETHODCALLTYPE Escape(DWORD dwID, DWORD dwEffect, LPDIEFFESCAPE pesc) override;
    HRESULT STDMETHODCALLTYPE SetGain(DWORD dwID, DWORD dwGain) override;
    HRESULT STDMETHODCALLTYPE SendForceFeedbackCommand(DWORD dwID, DWORD dwCommand) override;
    HRESULT STDMETHODCALLTYPE GetForceFeedbackState(DWORD dwID, LPDIDEVICESTATE pds) override;
    HRESULT STDMETHODCALLTYPE DownloadEffect(DWORD dwID, DWORD dwEffectID, LPDWORD pdwEffect,
                                             LPCDIEFFECT peff, DWORD dwFlags) override;
    HRESULT STDMETHODCALLTYPE DestroyEffect(DWORD dwID, DWORD dwEffect) override;
    HRESULT STDMETHODCALLTYPE StartEffect(DWORD dwID, DWORD dwEffect, DWORD dwMode,
                                          DWORD dwCount) override;
    HRESULT STDMETHODCALLTYPE StopEffect(DWORD dwID, DWORD dwEffect) override;
    HRESULT STDMETHODCALLTYPE GetEffectStatus(DWORD dwID, DWORD dwEffect,
                                              LPDWORD pdwStatus) override;

    // The device of an id (tests and the demo look at it).
    CVForceDevice* GetDevice(DWORD id) const {
        return id < DeviceSlots ? m_devices[id].get() : nullptr;
    }

protected:
    // Announces (fBegin non-zero) or removes a device; made is the new device.
    // A device whose Init fails is dropped and Init's result returned.
    HRESULT Announce(DWORD id, DWORD fBegin, std::unique_ptr<CVForceDevice> made);

private:
    CVForceDevice* DeviceOf(DWORD id) const;

    std::atomic<LONG> m_references{1};
    std::array<std::unique_ptr<CVForceDevice>, DeviceSlots> m_devices;
};

// The effect-driver class of one model: DeviceID makes a TDevice.
template <typename TDevice>
class CFFDrvFor final : public CFFDrv {
public:
    HRESULT STDMETHODCALLTYPE DeviceID(DWORD /*dwDIVer*/, DWORD dwExternalID, DWORD fBegin,
                                       DWORD /*dwInternalId*/, LPVOID /*lpHIDInfo*/) override {
        std::unique_ptr<CVForceDevice> made;
        if (fBegin != 0)
            made.reset(new (std::nothrow) TDevice());
        return Announce(dwExternalID, fBegin, std::move(made));
    }
};
