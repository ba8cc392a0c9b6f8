/*
 * Implements the scan fakes. The test calls advertise, and only while Start has left the watcher
 * Started, it wraps an address, a type and content in received-event arguments and raises them to
 * the registered Received handlers. Those arguments own a FakeAdvertisement built from the
 * content, which hands out its local name, its service UUIDs and its data sections filtered by
 * type. Each section hands out its buffer. Getters that return data check their out pointer for
 * null first, and many record the call with note_call. Members the fakes do not model return
 * E_NOTIMPL.
 */
#include "tests/winrtsim/FakeAdvertisementWatcher.hpp"

#include "Windows/winrt/WinRTString.hpp"
#include "tests/winrtsim/FakeBuffer.hpp"
#include "tests/winrtsim/FakeVector.hpp"

namespace ffbtest::winrt {

namespace rt = platform::winrt;

// ---- data sections ----

FakeAdvertisementDataSection::FakeAdvertisementDataSection(std::uint8_t type_,
                                                           std::vector<std::uint8_t> data,
                                                           std::optional<UINT32> claimed_length)
    : type(type_) {
    // Only growing is done: a claimed length above the bytes given pads with zero bytes up to it,
    // so the buffer reports the claimed size. For example, data {1,2} with a claim of 5 becomes
    // {1,2,0,0,0}, while a claim of 1 leaves {1,2} as it is.
    if (claimed_length && *claimed_length > data.size()) {
        data.resize(*claimed_length);
    }
    // The buffer is made once here and shared by every get_Data call.
    data_ = make_buffer(std::move(data));
}

HRESULT FakeAdvertisementDataSection::get_DataType(BYTE* value) {
    if (value == nullptr) {
        return E_POINTER;
    }
    *value = type;
    return S_OK;
}
HRESULT FakeAdvertisementDataSection::put_DataType(BYTE) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementDataSection::get_Data(rt::IBuffer** data) {
    note_call("get_Data");
    if (data == nullptr) {
        return E_POINTER;
    }
    // Copying into a second ComPtr adds a reference, so Detach hands the caller its own reference
    // while data_ keeps the section's.
    ComPtr<rt::IBuffer> copy = data_;
    *data = copy.Detach();
    return S_OK;
}
HRESULT FakeAdvertisementDataSection::put_Data(rt::IBuffer*) {
    return E_NOTIMPL;
}

// ---- advertisements ----

HRESULT FakeAdvertisement::get_Flags(IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisement::put_Flags(IInspectable*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisement::get_LocalName(HSTRING* name) {
    note_call("get_LocalName");
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = portix::WinRTString(content_.local_name).release();
    return S_OK;
}
HRESULT FakeAdvertisement::put_LocalName(HSTRING) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisement::get_ServiceUuids(rt::IVector<GUID>** uuids) {
    note_call("get_ServiceUuids");
    if (uuids == nullptr) {
        return E_POINTER;
    }
    *uuids = make_fake<FakeVector<GUID>>(content_.service_uuids).Detach();
    return S_OK;
}
HRESULT FakeAdvertisement::get_ManufacturerData(rt::IVector<rt::BluetoothLEManufacturerData>**) {
    return E_NOTIMPL;
}
HRESULT
FakeAdvertisement::get_DataSections(rt::IVector<rt::BluetoothLEAdvertisementDataSection>**) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisement::GetManufacturerDataByCompanyId(
    UINT16, rt::IVectorView<rt::BluetoothLEManufacturerData>**) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisement::GetSectionsByType(
    BYTE type, rt::IVectorView<rt::BluetoothLEAdvertisementDataSection>** sections) {
    note_call("GetSectionsByType");
    if (sections == nullptr) {
        return E_POINTER;
    }
    // Matches keep the order they had in the content; a type that no section has yields an empty
    // view, not an error.
    std::vector<ComPtr<rt::IBluetoothLEAdvertisementDataSection>> matching;
    for (const auto& section : content_.sections) {
        if (section->type == type) {
            // Building a ComPtr from the raw pointer adds a reference, so the view holds each
            // section on its own.
            matching.emplace_back(section.Get());
        }
    }
    *sections =
        make_fake<FakeVectorView<rt::BluetoothLEAdvertisementDataSection>>(std::move(matching))
            .Detach();
    return S_OK;
}

// ---- received-event arguments ----

FakeAdvertisementReceivedEventArgs::FakeAdvertisementReceivedEventArgs(
    std::uint64_t address, rt::BluetoothLEAdvertisementType type, AdvertisementContent content)
    : address_(address), type_(type),
      advertisement_(make_fake<FakeAdvertisement>(std::move(content))) {}

HRESULT FakeAdvertisementReceivedEventArgs::get_RawSignalStrengthInDBm(INT16* strength) {
    if (strength == nullptr) {
        return E_POINTER;
    }
    *strength = -60;
    return S_OK;
}
HRESULT
FakeAdvertisementReceivedEventArgs::get_BluetoothAddress(UINT64* address) {
    note_call("get_BluetoothAddress");
    if (address == nullptr) {
        return E_POINTER;
    }
    *address = address_;
    return S_OK;
}
HRESULT
FakeAdvertisementReceivedEventArgs::get_AdvertisementType(rt::BluetoothLEAdvertisementType* type) {
    if (type == nullptr) {
        return E_POINTER;
    }
    *type = type_;
    return S_OK;
}
HRESULT
FakeAdvertisementReceivedEventArgs::get_Timestamp(rt::DateTime* timestamp) {
    if (timestamp == nullptr) {
        return E_POINTER;
    }
    // Every advertisement carries timestamp zero.
    timestamp->UniversalTime = 0;
    return S_OK;
}
HRESULT FakeAdvertisementReceivedEventArgs::get_Advertisement(
    rt::IBluetoothLEAdvertisement** advertisement) {
    note_call("get_Advertisement");
    if (advertisement == nullptr) {
        return E_POINTER;
    }
    // As in get_Data, the copy gives the caller its own reference, and every call returns the one
    // advertisement made in the constructor.
    ComPtr<rt::IBluetoothLEAdvertisement> copy = advertisement_;
    *advertisement = copy.Detach();
    return S_OK;
}

// ---- the watcher ----

void FakeAdvertisementWatcher::advertise(std::uint64_t address,
                                         rt::BluetoothLEAdvertisementType type,
                                         AdvertisementContent content) {
    // When the status is not Started, the advertisement is dropped and no event arguments are
    // built for it.
    if (!scanning()) {
        return;
    }
    auto args = make_fake<FakeAdvertisementReceivedEventArgs>(address, type, std::move(content));
    // Both casts select the exact interface pointers the handler type is declared on.
    received_.raise(static_cast<rt::IBluetoothLEAdvertisementWatcher*>(this),
                    static_cast<rt::IBluetoothLEAdvertisementReceivedEventArgs*>(args.Get()));
}

bool FakeAdvertisementWatcher::scanning() const {
    // Status is atomic, so this can be read from another thread while Start or Stop runs.
    return status_ == rt::BluetoothLEAdvertisementWatcherStatus::Started;
}

HRESULT FakeAdvertisementWatcher::get_MinSamplingInterval(rt::TimeSpan*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::get_MaxSamplingInterval(rt::TimeSpan*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::get_MinOutOfRangeTimeout(rt::TimeSpan*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::get_MaxOutOfRangeTimeout(rt::TimeSpan*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::get_Status(rt::BluetoothLEAdvertisementWatcherStatus* status) {
    if (status == nullptr) {
        return E_POINTER;
    }
    *status = status_;
    return S_OK;
}
HRESULT
FakeAdvertisementWatcher::get_ScanningMode(rt::BluetoothLEScanningMode* mode) {
    if (mode == nullptr) {
        return E_POINTER;
    }
    *mode = mode_;
    return S_OK;
}
HRESULT
FakeAdvertisementWatcher::put_ScanningMode(rt::BluetoothLEScanningMode mode) {
    note_call("put_ScanningMode");
    // Any mode is accepted and only stored; it changes nothing about what advertise reports.
    mode_ = mode;
    return S_OK;
}
HRESULT FakeAdvertisementWatcher::get_SignalStrengthFilter(rt::IBluetoothSignalStrengthFilter**) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::put_SignalStrengthFilter(rt::IBluetoothSignalStrengthFilter*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::get_AdvertisementFilter(rt::IBluetoothLEAdvertisementFilter**) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::put_AdvertisementFilter(rt::IBluetoothLEAdvertisementFilter*) {
    return E_NOTIMPL;
}
HRESULT FakeAdvertisementWatcher::Start() {
    note_call("Start");
    // Only a negative HRESULT refuses; S_OK or any other non-negative value lets Start go ahead. A
    // refused start leaves the status as it was, so a scan that is already running keeps running.
    if (start_failure_ < 0) {
        ++refused_starts_;
        return start_failure_;
    }
    // Each successful call is counted, even when the watcher was already Started.
    ++starts_;
    status_ = rt::BluetoothLEAdvertisementWatcherStatus::Started;
    return S_OK;
}
HRESULT FakeAdvertisementWatcher::Stop() {
    note_call("Stop");
    // Stop always succeeds and is counted even if the watcher never started, and it raises no
    // Stopped event.
    ++stops_;
    status_ = rt::BluetoothLEAdvertisementWatcherStatus::Stopped;
    return S_OK;
}
HRESULT FakeAdvertisementWatcher::add_Received(ReceivedHandler* handler,
                                               EventRegistrationToken* token) {
    note_call("add_Received");
    // Adding and removing are left to the event source, and its result is returned unchanged.
    return received_.add(handler, token);
}
HRESULT
FakeAdvertisementWatcher::remove_Received(EventRegistrationToken token) {
    note_call("remove_Received");
    return received_.remove(token);
}
HRESULT FakeAdvertisementWatcher::add_Stopped(StoppedHandler* handler,
                                              EventRegistrationToken* token) {
    // Stopped handlers are stored and counted in registrations, but no code in these fakes raises
    // Stopped.
    return stopped_.add(handler, token);
}
HRESULT FakeAdvertisementWatcher::remove_Stopped(EventRegistrationToken token) {
    return stopped_.remove(token);
}

void FakeAdvertisementWatcher::on_final_release() {
    // Clearing both sources drops the handlers that were registered but never removed, so they do
    // not outlive the watcher.
    received_.clear();
    stopped_.clear();
}

} // namespace ffbtest::winrt
