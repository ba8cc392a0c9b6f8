// The device watchers' events: device keys, plugging, updating and
// unplugging, the first enumeration, and the device list.
#include "Windows/winrt/WinRTBluetoothBus.hpp"
#include "Windows/winrt/WinRTSystem.hpp"

#include "Windows/winrt/WinRTBluetoothDevice.hpp"
#include "Windows/winrt/WinRTDeviceProperties.hpp"
#include "Windows/winrt/WinRTString.hpp"
#include "core/PortixException.hpp"

#include <stdexcept>

namespace portix {

namespace {

namespace rt = platform::winrt;

// Six hexadecimal pairs and five colons, the form bluetooth_address_text produces.
constexpr std::size_t kKeyLength = 17; // xx:xx:xx:xx:xx:xx

// The device key of a watcher event: the address property, else the tail of
// the id; std::out_of_range for an id too short to hold an address.
std::string device_key(const std::string& id, const std::pair<bool, std::string>& address) {
    if (address.first) {
        return address.second;
    }
    if (id.size() < kKeyLength) {
        throw std::out_of_range("device id too short for an address");
    }
    // For example, an id of 20 characters yields its last 17.
    return id.substr(id.size() - kKeyLength);
}

// Calls one of the record's HSTRING getters through a member pointer and returns the text as
// UTF-8; a failing getter throws.
template <class Record>
std::string text_of(Record* record, HRESULT (STDMETHODCALLTYPE Record::*getter)(HSTRING*)) {
    WinRTString text;
    throw_if_failed((record->*getter)(text.put()));
    return text.utf8();
}

template <class Record>
rt::ComPtr<rt::IPropertyMapView> properties_of(Record* record) {
    rt::ComPtr<rt::IPropertyMapView> properties;
    throw_if_failed(record->get_Properties(properties.GetAddressOf()));
    return properties;
}

} // namespace

HRESULT WinRTBluetoothBus::on_device_added(rt::IDeviceWatcher* sender,
                                           rt::IDeviceInformation* info) {
    try {
        const auto id = text_of(info, &rt::IDeviceInformation::get_Id);
        const auto name = text_of(info, &rt::IDeviceInformation::get_Name);
        // The added device's own name is passed on; plug_or_update uses it only when it makes a
        // new device.
        plug_or_update(sender, id, properties_of(info), name);
    } catch (const std::exception&) {
        // The event is dropped; the runtime hears nothing of it.
    }
    return S_OK;
}

HRESULT
WinRTBluetoothBus::on_device_updated(rt::IDeviceWatcher* sender,
                                     rt::IDeviceInformationUpdate* update) {
    try {
        const auto id = text_of(update, &rt::IDeviceInformationUpdate::get_Id);
        // No name is passed on an update, so a device first made from an update takes its name
        // from its LE device instead.
        plug_or_update(sender, id, properties_of(update), std::string());
    } catch (const std::exception&) {
    }
    return S_OK;
}

HRESULT
WinRTBluetoothBus::on_device_removed(rt::IDeviceWatcher* /*sender*/,
                                     rt::IDeviceInformationUpdate* update) {
    try {
        const auto properties = properties_of(update);
        const auto id = text_of(update, &rt::IDeviceInformationUpdate::get_Id);
        // An id too short to hold an address, with no address property, throws out_of_range and
        // drops the event.
        const auto key = device_key(id, device_address_property(properties.Get()));
        // An address property is returned as it stands even when empty; nothing is removed then.
        if (key.empty()) {
            return S_OK;
        }
        std::shared_ptr<WinRTBluetoothDevice> removed;
        {
            std::lock_guard lock(device_map_mutex_);
            auto at = device_map_.find(key);
            if (at != device_map_.end()) {
                removed = std::move(at->second);
                device_map_.erase(at);
                std::shared_ptr<IHardwareDevice> announced = removed;
                // notify is called under device_map_mutex_, as in every plug and unplug of this
                // file. removed keeps the device alive until after the lock is released.
                notify([announced](IIHardwareBus::PlugUnplug* s) { s->onUnplug(announced); },
                       kUnplugLabel);
            }
        }
    } catch (const std::exception&) {
    }
    return S_OK;
}

HRESULT WinRTBluetoothBus::on_enumeration_completed(rt::IDeviceWatcher* sender,
                                                    IInspectable* /*args*/) {
    try {
        {
            std::lock_guard lock(enumeration_mutex_);
            // A missing LE watcher leaves le_watcher_identity_ null, so null senders are excluded
            // first; otherwise they would match it and mark the LE half done.
            if (sender != nullptr && sender == classic_watcher_identity_) {
                classic_enumerated_ = true;
            } else if (sender != nullptr && sender == le_watcher_identity_) {
                le_enumerated_ = true;
            } else {
                throw std::runtime_error("No DeviceWatcher");
            }
        }
        // Runs after the lock is released and wakes every devices() caller to recheck both flags.
        enumeration_condition_.notify_all();
    } catch (const std::exception&) {
        // A stranger's watcher: nothing changes and nobody is woken.
    }
    return S_OK;
}

void WinRTBluetoothBus::plug_or_update(rt::IDeviceWatcher* sender, const std::string& id,
                                       const Ref<rt::IPropertyMapView>& properties,
                                       const std::string& name) {
    // Only the LE watcher's events mark a device low energy; the classic watcher's events and any
    // other sender do not.
    const bool low_energy = sender != nullptr && sender == le_watcher_identity_;
    const auto address = device_address_property(properties.Get());
    const auto connected = bool_property(properties.Get(), L"System.Devices.Aep.IsConnected");
    const auto paired = bool_property(properties.Get(), L"System.Devices.Aep.IsPaired");
    // The key is worked out before locking, so an out_of_range from a short id leaves the map
    // untouched.
    const auto key = device_key(id, address);

    std::unique_lock lock(device_map_mutex_);
    // While radio_off_ is set, no device is made or updated.
    if (radio_off_) {
        return;
    }
    // operator[] inserts an empty slot. Both the throwing path and the no-serial path erase it
    // again, so no null entry is left for devices() to return.
    auto& entry = device_map_[key];
    if (!entry) {
        try {
            entry = make_plugged_device(key, name, low_energy);
        } catch (...) {
            device_map_.erase(key);
            throw;
        }
        if (!entry) {
            device_map_.erase(key);
            return;
        }
        std::shared_ptr<IHardwareDevice> announced = entry;
        notify([announced](IIHardwareBus::PlugUnplug* s) { s->onPlug(announced); }, kPlugLabel);
    }
    const auto device = entry;
    // Only the properties the event carries change the state; absent ones keep the device's
    // earlier values.
    if (connected.first) {
        device->set_connected(connected.second);
    }
    if (paired.first) {
        device->set_paired(paired.second);
    }
    // For example, a new device reported with IsConnected false and IsPaired false gets onPlug and
    // then, on this same event, onUnplug.
    if (!device->is_connected() && !device->paired()) {
        unplug(device);
    }
}

std::shared_ptr<WinRTBluetoothDevice>
WinRTBluetoothBus::make_plugged_device(const std::string& key, const std::string& name,
                                       bool low_energy) {
    auto device = std::make_shared<WinRTBluetoothDevice>(shared_from_this(), key, name, low_energy);
    // open's result is not used; the serial-number check below decides whether the device is kept.
    device->open();
    // When the event gave no name, the name is read from the runtime LE device, if the device has
    // one after open.
    if (name.empty()) {
        auto runtime_device = device->ble_device();
        if (runtime_device) {
            WinRTString runtime_name;
            throw_if_failed(runtime_device->get_Name(runtime_name.put()));
            device->set_name(runtime_name.utf8());
        }
    }
    if (device->serial_number().empty()) {
        return {};
    }
    return device;
}

void WinRTBluetoothBus::unplug(const std::shared_ptr<WinRTBluetoothDevice>& device) {
    if (!device) {
        return;
    }
    std::shared_ptr<IHardwareDevice> announced = device;
    notify([announced](IIHardwareBus::PlugUnplug* s) { s->onUnplug(announced); }, kUnplugLabel);
    // The entry is found by device->id(). The announcement is made whether or not an entry is
    // erased.
    device_map_.erase(device->id());
}

std::vector<std::shared_ptr<IHardwareDevice>> WinRTBluetoothBus::devices() {
    try {
        // Each call starts a fresh radio look-up on the bus queue, whose result goes to
        // radio_found.
        bluetooth_radio_async(bus_executor())
            .via(bus_executor())
            .with_weakref(weak_from_this())
            .then([this](future<RadioPtr> found) { radio_found(std::move(found)); },
                  "WinRTBluetoothBus radio found")
            .ignore();
    } catch (const std::exception&) {
        // No look-up started: nothing will finish the first enumeration.
        set_both_enumerated();
    }
    {
        // Blocks until both flags are set, either by the watchers' EnumerationCompleted events or
        // by set_both_enumerated.
        std::unique_lock lock(enumeration_mutex_);
        enumeration_condition_.wait(lock, [this] { return le_enumerated_ && classic_enumerated_; });
    }
    std::vector<std::shared_ptr<IHardwareDevice>> result;
    // The list is a snapshot taken under device_map_mutex_, in the map's key order.
    std::lock_guard lock(device_map_mutex_);
    result.reserve(device_map_.size());
    for (const auto& [key, device] : device_map_) {
        result.push_back(device);
    }
    return result;
}

} // namespace portix
