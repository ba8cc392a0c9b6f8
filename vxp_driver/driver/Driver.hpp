#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"
#include "vxp_driver/driver/DeviceList.hpp"
#include "vxp_driver/recorder/cForceFeedbackDriverRecorder.hpp"

// clang-format off
#include <dinputd.h>
// clang-format on

#include <atomic>
#include <functional>
#include <memory>

namespace Norv::ForceFeedback {

class cPortixForceFeedbackThread;

// The effect driver DirectInput creates for the maker's wheels. It answers
// every call from its list of DirectInput devices and hands all device work
// to its driver thread; DirectInput's threads never talk to a wheel.
class Driver : public IDirectInputEffectDriver {
public:
    // Makes the driver thread, started; null when it cannot be started.
    using ThreadFactory = std::function<std::shared_ptr<cPortixForceFeedbackThread>()>;

    static constexpr DWORD DriverVersion = 0x010003E7;

    // The effect-driver creator of the class factory: a new driver asked for
    // riid. A driver thread that cannot be started fails the creation.
    static HRESULT create(const IID& riid, void** ppv, const ThreadFactory& make_thread);

    // Whether accepted calls are written to the recorder; one switch for the
    // process, read from the registry by every construction.
    static bool recording();

    explicit Driver(std::shared_ptr<cPortixForceFeedbackThread> thread);
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;
    virtual ~Driver();

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DeviceID(DWORD dwDirectInputVersion, DWORD dwExternalID, DWORD fBegin,
                                       DWORD dwInternalId, LPVOID lpReserved) override;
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

    DeviceList& devices() { return devices_; }

private:
    // Runs one record operation when recording is on.
    template <class Record>
    void record(Record&& write);

    std::atomic<ULONG> references_{0};
    DeviceList devices_;
    cForceFeedbackDriverRecorder recorder_;
};

} // namespace Norv::ForceFeedback
