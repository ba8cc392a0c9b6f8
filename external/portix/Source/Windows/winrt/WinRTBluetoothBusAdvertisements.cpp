// The advertisement scan's events: which advertisements name one of the
// maker's devices, and plugging the devices they name.
#include "Windows/winrt/WinRTBluetoothBus.hpp"
#include "Windows/winrt/WinRTSystem.hpp"

#include "Windows/winrt/IWinRTSystem.hpp"
#include "Windows/winrt/WinRTAdvertisementData.hpp"
#include "Windows/winrt/WinRTBluetoothDevice.hpp"
#include "Windows/winrt/WinRTString.hpp"
#include "core/PortixException.hpp"

namespace portix {

namespace {

namespace rt = platform::winrt;

// Copies the advertisement's service UUIDs in order. A null list gives an empty vector, and any
// failing call throws to the caller.
std::vector<GUID> service_uuids(rt::IBluetoothLEAdvertisement* advertisement) {
    rt::ComPtr<rt::IVector<GUID>> uuids;
    throw_if_failed(advertisement->get_ServiceUuids(uuids.GetAddressOf()));
    std::vector<GUID> result;
    if (!uuids) {
        return result;
    }
    UINT32 size = 0;
    throw_if_failed(uuids->get_Size(&size));
    for (UINT32 i = 0; i < size; ++i) {
        GUID uuid{};
        throw_if_failed(uuids->GetAt(i, &uuid));
        result.push_back(uuid);
    }
    return result;
}

// The bytes of a section. The length the buffer claims sizes the copy only
// once the reader confirms it holds that much and it fits a section at all;
// otherwise the section counts as empty (and is skipped).
std::vector<Byte> section_bytes(rt::IDataReaderStatics* readers, rt::IBuffer* data) {
    if (data == nullptr) {
        return {};
    }
    UINT32 length = 0;
    throw_if_failed(data->get_Length(&length));
    // For example, a buffer claiming 300 bytes exceeds 254 and yields no bytes, without any reader
    // being made.
    if (length == 0 || length > advertisement_data::kMaxSectionLength) {
        return {};
    }
    rt::ComPtr<rt::IDataReader> reader;
    throw_if_failed(readers->FromBuffer(data, reader.GetAddressOf()));
    UINT32 available = 0;
    throw_if_failed(reader->get_UnconsumedBufferLength(&available));
    // A reader holding fewer bytes than the length claims (say 5 of 8) gives an empty section
    // rather than a short read.
    if (available < length) {
        return {};
    }
    std::vector<Byte> bytes(length);
    throw_if_failed(reader->ReadBytes(length, bytes.data()));
    return bytes;
}

} // namespace

// A failure getting the view or its size counts as no sections, whereas a failure reading one
// section throws.
std::vector<std::vector<Byte>>
WinRTBluetoothBus::service_data_sections(rt::IBluetoothLEAdvertisement* advertisement) {
    std::vector<std::vector<Byte>> sections;
    rt::ComPtr<rt::IVectorView<rt::BluetoothLEAdvertisementDataSection>> view;
    UINT32 count = 0;
    if (FAILED(advertisement->GetSectionsByType(advertisement_data::kServiceData16,
                                                view.GetAddressOf())) ||
        !view || FAILED(view->get_Size(&count)) || count == 0) {
        return sections;
    }
    rt::ComPtr<rt::IDataReaderStatics> readers;
    system_->data_reader_statics(readers);
    for (UINT32 i = 0; i < count; ++i) {
        rt::ComPtr<rt::IBluetoothLEAdvertisementDataSection> section;
        throw_if_failed(view->GetAt(i, section.GetAddressOf()));
        rt::ComPtr<rt::IBuffer> data;
        // A null section still adds an entry, empty, so the result keeps one entry per section in
        // the view's order; scan_response_allows skips it as shorter than 6.
        if (section) {
            throw_if_failed(section->get_Data(data.GetAddressOf()));
        }
        sections.push_back(section_bytes(readers.Get(), data.Get()));
    }
    return sections;
}

// Every path returns S_OK. A throw anywhere in the body drops the advertisement.
HRESULT
WinRTBluetoothBus::on_advertisement_received(rt::IBluetoothLEAdvertisementWatcher* /*sender*/,
                                             rt::IBluetoothLEAdvertisementReceivedEventArgs* args) {
    try {
        UINT64 address = 0;
        args->get_BluetoothAddress(&address);
        const auto key = bluetooth_address_text(address);
        rt::BluetoothLEAdvertisementType type{};
        throw_if_failed(args->get_AdvertisementType(&type));
        rt::ComPtr<rt::IBluetoothLEAdvertisement> advertisement;
        throw_if_failed(args->get_Advertisement(advertisement.GetAddressOf()));
        WinRTString local_name;
        throw_if_failed(advertisement->get_LocalName(local_name.put()));
        const auto name = local_name.utf8();
        const auto uuids = service_uuids(advertisement.Get());

        // Every advertiser, the maker's or not, gets an entry keyed by address. A later
        // advertisement overwrites the name, even with an empty one.
        std::shared_ptr<WinRTBluetoothDevice> device;
        {
            std::lock_guard lock(advertised_mutex_);
            auto& entry = advertised_devices_[key];
            if (entry) {
                entry->set_name(name);
            } else {
                entry = std::make_shared<WinRTBluetoothDevice>(shared_from_this(), key, name, true);
            }
            device = entry;
        }

        // The branches work like this. An ordinary advertisement with a vendor UUID goes on, and
        // one with the maker's 16-bit UUID is dropped. A scan response goes on only if no maker
        // section has a non-zero byte 4, and a maker section also marks it own.
        auto verdict = advertisement_data::classify(uuids);
        if (type == rt::BluetoothLEAdvertisementType::ScanResponse) {
            if (!advertisement_data::scan_response_allows(
                    service_data_sections(advertisement.Get()), verdict)) {
                return S_OK;
            }
        } else if (verdict.own) {
            return S_OK;
        }
        // Plugging needs three things: vendor or own, a name by now (from this or an earlier
        // advertisement), and a successful open. open is called on every advertisement that gets
        // this far, before the map is checked.
        if (!(verdict.vendor || verdict.own) || device->name().empty() || !device->open()) {
            return S_OK;
        }
        std::lock_guard lock(device_map_mutex_);
        // Read under device_map_mutex_, the lock held when radio_off_ is set, so the check and the
        // insertion below see one state.
        if (radio_off_) {
            return S_OK;
        }
        // Only the first plug of a key is announced. A device already plugged, by a watcher or an
        // earlier advertisement, is left as it is.
        auto& plugged = device_map_[key];
        if (!plugged) {
            plugged = device;
            std::shared_ptr<IHardwareDevice> announced = device;
            notify([announced](IIHardwareBus::PlugUnplug* s) { s->onPlug(announced); }, kPlugLabel);
        }
    } catch (const std::exception&) {
        // The advertisement is dropped.
    }
    return S_OK;
}

} // namespace portix
