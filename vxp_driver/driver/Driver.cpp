/*
 * Implements DirectInput's effect-driver interface on top of the device list. Each device call
 * finds the device by the id DirectInput passes and does the work in that device or its effect
 * store. On success it writes a line to the recorder when recording is on. The driver is deleted
 * when its last reference is released, which unlocks the module and, through the device list,
 * stops the driver thread.
 */
#include "vxp_driver/driver/Driver.hpp"

#include "support/ModuleLifetime.hpp"
#include "support/RegistryEntry.hpp"
#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"

#include <new>
#include <variant>

namespace Norv::ForceFeedback {

namespace {

// One switch for the whole process, set by each driver's construction and read by every record
// call.
std::atomic<bool> g_recording{false};

const wchar_t RecordingKey[] = L"SOFTWARE\\Norvane\\Tunewright\\ForceFeedback";
const wchar_t RecordingValue[] = L"EnableForceFeedbackRecording";

// A missing key or value, or a value of another type, leaves the switch.
void read_recording_switch() {
    RegistryEntry key;
    if (!key.open(HKEY_CURRENT_USER, RecordingKey, KEY_READ))
        return;
    const RegistryValue value = key.read_value(RecordingValue);
    // Only a 32-bit number is used: any non-zero value turns recording on, and zero turns it off.
    if (const auto* number = std::get_if<std::uint32_t>(&value))
        g_recording.store(*number != 0);
}

// Builds the identity DirectInput announced. The reserved pointer is read only when it is a
// DIHIDFFINITINFO of the expected size; otherwise instance and interface path keep DeviceInfo's
// defaults.
DirectInput::DeviceInfo device_info(DWORD version, DWORD external_id, DWORD internal_id,
                                    const void* reserved) {
    DirectInput::DeviceInfo info;
    info.direct_input_version = version;
    info.external_id = external_id;
    info.internal_id = internal_id;
    const auto* init = static_cast<const DIHIDFFINITINFO*>(reserved);
    if (init != nullptr && init->dwSize == sizeof(DIHIDFFINITINFO)) {
        info.instance = init->GuidInstance;
        // Without an interface string the path keeps DeviceInfo's default.
        if (init->pwszDeviceInterface != nullptr)
            info.interface_path = init->pwszDeviceInterface;
    }
    return info;
}

} // namespace

bool Driver::recording() {
    return g_recording.load();
}

// ppv is cleared first, so every failure path below leaves the caller with null.
HRESULT Driver::create(const IID& riid, void** ppv, const ThreadFactory& make_thread) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    try {
        std::shared_ptr<cPortixForceFeedbackThread> thread = make_thread();
        // A driver without its thread would accept calls it can never carry out.
        if (!thread)
            return E_OUTOFMEMORY;
        // The new driver holds one reference from its constructor.
        auto* driver = new Driver(std::move(thread));
        const HRESULT result = driver->QueryInterface(riid, ppv);
        // Frees the driver when the interface was refused.
        driver->Release();
        return result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

Driver::Driver(std::shared_ptr<cPortixForceFeedbackThread> thread) : devices_(std::move(thread)) {
    // Paired with module_unlock in the destructor.
    module_lock();
    references_.store(1);
    // The switch is read again by every construction, so a registry change applies to drivers made
    // after it. The recorder starts only when the switch is on.
    read_recording_switch();
    if (recording())
        recorder_.start();
}

Driver::~Driver() {
    module_unlock();
    // The recorder goes first and writes its pending lines; then the device
    // list stops the driver thread.
}

// Exceptions from the recorder are swallowed so that recording never changes a call's result.
template <class Record>
void Driver::record(Record&& write) {
    if (!recording())
        return;
    try {
        write(recorder_);
    } catch (...) {
        // A line that cannot be kept is lost; the call itself succeeded.
    }
}

HRESULT Driver::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr)
        return E_POINTER;
    *ppv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IDirectInputEffectDriver)
        return E_NOINTERFACE;
    *ppv = static_cast<IDirectInputEffectDriver*>(this);
    AddRef();
    return S_OK;
}

ULONG Driver::AddRef() {
    return references_.fetch_add(1) + 1;
}

ULONG Driver::Release() {
    // fetch_sub returns the old count. The last release, from 1 to 0, deletes the driver, and the
    // 0 returned is read from the local, not from the freed object.
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Driver::DeviceID(DWORD dwDirectInputVersion, DWORD dwExternalID, DWORD fBegin,
                         DWORD dwInternalId, LPVOID lpReserved) {
    try {
        const DirectInput::DeviceInfo info =
            device_info(dwDirectInputVersion, dwExternalID, dwInternalId, lpReserved);
        // A non-zero fBegin announces the device and zero withdraws it; withdrawing an unknown
        // device is passed over silently.
        if (fBegin != 0)
            devices_.attach_device(info);
        else
            devices_.detach_device(info);
    } catch (...) {
        // Out of memory while announcing: DirectInput learns nothing more
        // from an error here than from the device's later calls failing.
    }
    record([&](cForceFeedbackDriverRecorder& recorder) {
        recorder.recordDeviceID(dwDirectInputVersion, dwExternalID, fBegin, dwInternalId);
    });
    // DeviceID always answers S_OK and is recorded whenever recording is on, even when attaching
    // failed.
    return S_OK;
}

HRESULT Driver::GetVersions(LPDIDRIVERVERSIONS pvers) {
    // A caller's struct smaller than DIDRIVERVERSIONS is refused. A larger one is accepted, and
    // its dwSize is set back to this size.
    if (pvers == nullptr || pvers->dwSize < sizeof(DIDRIVERVERSIONS))
        return E_INVALIDARG;
    pvers->dwSize = sizeof(DIDRIVERVERSIONS);
    pvers->dwFirmwareRevision = DriverVersion;
    pvers->dwHardwareRevision = DriverVersion;
    pvers->dwFFDriverVersion = DriverVersion;
    return S_OK;
}

HRESULT Driver::Escape(DWORD dwID, DWORD dwEffect, LPDIEFFESCAPE pesc) {
    // dwID is the external id DirectInput gave in DeviceID, so lookups go by external id, not by
    // serial number.
    const auto device = devices_.find_device(dwID);
    if (!device)
        return E_INVALIDARG;
    bool accepted = false;
    try {
        // An exception from the device counts as a refusal and gives E_FAIL, the same as a false
        // answer.
        accepted = device->escape(pesc);
    } catch (...) {
        accepted = false;
    }
    if (!accepted)
        return E_FAIL;
    record([&](cForceFeedbackDriverRecorder& recorder) { recorder.recordEscape(dwID, dwEffect); });
    return S_OK;
}

HRESULT Driver::SetGain(DWORD dwID, DWORD dwGain) {
    const auto device = devices_.find_device(dwID);
    if (!device)
        return E_INVALIDARG;
    // The gain goes to the device as given; no range is checked here.
    device->set_gain(dwGain);
    record([&](cForceFeedbackDriverRecorder& recorder) { recorder.recordSetGain(dwID, dwGain); });
    return S_OK;
}

HRESULT Driver::SendForceFeedbackCommand(DWORD dwID, DWORD dwCommand) {
    const auto device = devices_.find_device(dwID);
    if (!device)
        return E_INVALIDARG;
    DirectInput::EffectStore& effects = device->effects();
    // Exactly one command is acted on; a combination of flags does nothing.
    switch (dwCommand) {
    case DISFFC_RESET:
        effects.reset();
        break;
    case DISFFC_STOPALL:
        effects.stop_all();
        break;
    case DISFFC_PAUSE:
        effects.pause_all();
        break;
    case DISFFC_CONTINUE:
        effects.continue_all();
        break;
    case DISFFC_SETACTUATORSON:
        device->set_actuators(true);
        break;
    case DISFFC_SETACTUATORSOFF:
        device->set_actuators(false);
        break;
    // Unknown commands and combinations still answer S_OK and are recorded.
    default:
        break;
    }
    record([&](cForceFeedbackDriverRecorder& recorder) {
        recorder.recordSendForceFeedbackCommand(dwID, dwCommand);
    });
    return S_OK;
}

HRESULT Driver::GetForceFeedbackState(DWORD dwID, LPDIDEVICESTATE pds) {
    if (pds == nullptr)
        return E_INVALIDARG;
    // Outputs are cleared before the device lookup, so an unknown id returns E_INVALIDARG with
    // dwState and dwLoad both 0.
    pds->dwState = 0;
    pds->dwLoad = 0;
    const auto device = devices_.find_device(dwID);
    if (!device)
        return E_INVALIDARG;
    const DirectInput::EffectStore& effects = device->effects();
    if (effects.all_paused())
        pds->dwState |= DIGFFS_PAUSED;
    if (effects.all_stopped())
        pds->dwState |= DIGFFS_STOPPED;
    // Exactly one of the two actuator flags is always set.
    pds->dwState |= device->actuators_on() ? DIGFFS_ACTUATORSON : DIGFFS_ACTUATORSOFF;
    pds->dwLoad = 100;
    return S_OK;
}

HRESULT Driver::DownloadEffect(DWORD dwID, DWORD dwEffectID, LPDWORD pdwEffect, LPCDIEFFECT peff,
                               DWORD dwFlags) {
    if (peff == nullptr || pdwEffect == nullptr)
        return E_INVALIDARG;
    const auto device = devices_.find_device(dwID);
    if (!device)
        return E_INVALIDARG;
    bool changed = false;
    // download writes the record's handle to *pdwEffect; a refused description or an unknown
    // handle gives E_INVALIDARG.
    if (!device->effects().download(dwEffectID, pdwEffect, peff, dwFlags, &changed))
        return E_INVALIDARG;
    // A download that changed nothing succeeds but is not recorded.
    if (changed) {
        record([&](cForceFeedbackDriverRecorder& recorder) {
            recorder.recordDownloadEffect(dwID, dwEffectID, *pdwEffect, peff, dwFlags);
        });
    }
    return S_OK;
}

HRESULT Driver::DestroyEffect(DWORD dwID, DWORD dwEffect) {
    const auto device = devices_.find_device(dwID);
    // Destroying keeps the record until the driver thread removes it, so a later find may still
    // see it.
    if (!device || !device->effects().destroy(dwEffect))
        return E_INVALIDARG;
    record([&](cForceFeedbackDriverRecorder& recorder) {
        recorder.recordDestroyEffect(dwID, dwEffect);
    });
    return S_OK;
}

HRESULT Driver::StartEffect(DWORD dwID, DWORD dwEffect, DWORD dwMode, DWORD dwCount) {
    const auto device = devices_.find_device(dwID);
    // dwMode and dwCount are only recorded; start takes the handle alone.
    if (!device || !device->effects().start(dwEffect))
        return E_INVALIDARG;
    record([&](cForceFeedbackDriverRecorder& recorder) {
        recorder.recordStartEffect(dwID, dwEffect, dwMode, dwCount);
    });
    return S_OK;
}

HRESULT Driver::StopEffect(DWORD dwID, DWORD dwEffect) {
    const auto device = devices_.find_device(dwID);
    if (!device || !device->effects().stop(dwEffect))
        return E_INVALIDARG;
    record(
        [&](cForceFeedbackDriverRecorder& recorder) { recorder.recordStopEffect(dwID, dwEffect); });
    return S_OK;
}

HRESULT Driver::GetEffectStatus(DWORD dwID, DWORD dwEffect, LPDWORD pdwStatus) {
    if (pdwStatus == nullptr)
        return E_INVALIDARG;
    const auto device = devices_.find_device(dwID);
    if (!device)
        return E_INVALIDARG;
    // find returns a copy, so the status reflects the record at the moment of the lookup.
    const std::optional<DirectInput::Effect> effect = device->effects().find(dwEffect);
    if (!effect)
        return E_INVALIDARG;
    *pdwStatus = effect->is_playing() ? DIEGES_PLAYING : 0;
    record([&](cForceFeedbackDriverRecorder& recorder) {
        recorder.recordGetEffectStatus(dwID, dwEffect);
    });
    return S_OK;
}

} // namespace Norv::ForceFeedback
