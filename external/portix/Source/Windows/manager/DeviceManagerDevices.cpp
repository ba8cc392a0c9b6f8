// Plugged hardware devices become protocol-level devices: acceptance,
// creation, arrival and removal, and the device lists.

#include "Windows/manager/DeviceManager.hpp"

#include "Windows/hid/ProductTable.hpp"
#include "Windows/hid/ReceiverTable.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "device/Device.hpp"

#include <exception>

namespace portix {

// ---- plug handling ----

void DeviceManager::onPlug(std::shared_ptr<IHardwareDevice> device) {
    // Any exception thrown while plug_device runs is caught and stored as the last error, then
    // reported as unreported, because nothing may leave this event handler.
    try {
        plug_device(std::move(device)).ignore();
    } catch (const PortixException& e) {
        // A PortixException carries its own error details; any other std::exception gets the
        // generic UnexpectedException code.
        set_last_error_from_exception(e);
        unreported_error("DeviceManager::onPlug");
    } catch (const std::exception&) {
        // Nothing else may leave an event handler; the device is judged
        // again at its next plug.
        set_last_error_code(ErrorCode::UnexpectedException);
        unreported_error("DeviceManager::onPlug");
    }
}

// Matches the connection type against the manager's enable flags, and any unlisted type is
// accepted. For example, type 0 with a product id in the receiver range is accepted when
// receivers_ is set, even if usb_devices_ is false; with receivers_ unset the same device depends
// on usb_devices_ alone.
bool DeviceManager::accepted(const std::shared_ptr<IHardwareDevice>& hardware) {
    switch (hardware->connection_type()) {
    case 0:
        if (receiver_table::in_receiver_range(hardware->product_id()) && receivers_) {
            return true;
        }
        return usb_devices_;
    case 1:
        return receivers_;
    case 2:
        return bluetooth_classic_;
    case 3:
        return bluetooth_low_energy_;
    default:
        return true;
    }
}

future<void> DeviceManager::plug_device(std::shared_ptr<IHardwareDevice> hardware) {
    // A classic Bluetooth device of the runtime bus is usable unopened.
    if (!(hardware->connection_type() == 2 && hardware->device_index() == 2)) {
        // A device that fails to open or reports product id 0 gets a ready future and no entry, so
        // a later plug judges it afresh.
        if (!hardware->open() || hardware->product_id() == 0) {
            return make_ready_future();
        }
    }
    if (!accepted(hardware)) {
        return make_ready_future();
    }
    // A device already in the map is never built a second time.
    const auto known = device_map_.find(hardware);
    if (known != device_map_.end()) {
        // Reported again after a resume or a new enumeration.
        if (auto bus = device_as_bus(known->second.device); bus && known->first->open()) {
            // If the bus is still enumerating from its first plug, the caller waits on that same
            // enumeration, and get() passes its failure on.
            shared_future<void> enumerating = bus->enumerated();
            if (enumerating.valid()) {
                enumerating.via(immediate_executor());
                return enumerating.then([](future<void> outcome) { outcome.get(); },
                                        "DevMgr onPlugHandler enumerating 2");
            }
        }
        return make_ready_future();
    }

    // The map entry below is stored under the object returned here.
    hardware = wrap_arbalest_device(hardware);
    // The device is made whole before it is stored: one that fails on the way
    // is closed and leaves no entry behind.
    std::shared_ptr<IDevice> device = make_device(hardware, false, hardware->product_id());
    try {
        Subscriber<IIDevice::AttributeChange>::subscribe(device, weak_queue());
    } catch (...) {
        device->close();
        // The exception reaches onPlug or the add_bus chain, and no map entry has been made.
        throw;
    }
    // A hidden device is stored but never announced; Entry records that, so unplug publishes no
    // removal for it.
    const bool hidden = bluetooth_le_pairing_ && link_ble_halves(device);
    device_map_[hardware] = Entry{device, !hidden};
    if (hidden) {
        return make_ready_future();
    }
    // Arrival is published before the device's own bus is enumerated, so subscribers see a
    // receiver before its paired devices.
    publish_arrival(device);
    // Only a device that is also a bus, either a receiver or an accessory, gets its own devices
    // enumerated; the returned future completes with that enumeration.
    if (auto bus = device_as_bus(device); bus && hardware->open()) {
        return onPlugHandler(bus);
    }
    return make_ready_future();
}

std::shared_ptr<IDevice> DeviceManager::make_device(std::shared_ptr<IHardwareDevice> hardware,
                                                    bool skip_receiver_check,
                                                    std::uint32_t product_id) {
    if (!skip_receiver_check) {
        if (auto receiver = make_receiver_bus(hardware, product_id)) {
            return receiver;
        }
    }
    // An empty whitelist admits every product. If the whitelist holds only product 5 under
    // kVendorId, a device with product 7 is created with not_on_whitelist true.
    const bool not_on_whitelist =
        !whitelist_.empty() && whitelist_.count({product_table::kVendorId, product_id}) == 0;
    std::shared_ptr<Device> device = Device::create(device_host(), hardware, not_on_whitelist);
    try {
        device->init(shared_from_this());
        device->set_persist(persist_dir_);
    } catch (...) {
        // A device whose init or persistence setup fails is closed before the exception
        // propagates, so no half-initialised device stays open.
        device->close();
        throw;
    }
    return device;
}

void DeviceManager::publish_arrival(const std::shared_ptr<IDevice>& device) {
    // The lambda holds its own shared_ptr to the device while subscribers are notified.
    Producer<IIDeviceManager::ArrivalRemoval>::notify(
        [device](IIDeviceManager::ArrivalRemoval* s) { s->onDeviceArrival(device); },
        "DeviceManager::ArrivalRemoval::onDeviceArrival");
}

void DeviceManager::publish_removal(const std::shared_ptr<IDevice>& device) {
    Producer<IIDeviceManager::ArrivalRemoval>::notify(
        [device](IIDeviceManager::ArrivalRemoval* s) { s->onDeviceRemoval(device); },
        "DeviceManager::ArrivalRemoval::onDeviceRemoval");
}

// ---- buses that appear as devices ----

std::shared_ptr<IHardwareBus> DeviceManager::device_as_bus(const std::shared_ptr<IDevice>& device) {
    // A receiver bus is tried before an accessory bus; a device that is neither yields null.
    if (auto receiver = receiver_as_bus(device)) {
        return receiver;
    }
    return accessory_as_bus(device);
}

future<void> DeviceManager::onPlugHandler(std::shared_ptr<IHardwareBus> bus) {
    // The shared future is recorded on the bus so that a repeated plug of the same hardware waits
    // on it (see plug_device).
    shared_future<void> adding = add_bus(bus).share();
    bus->set_enumerated(adding);
    adding.via(weak_queue());
    return adding.then(
        [this, bus](future<void> outcome) {
            // The record is cleared before get(), so it is cleared on failure as well.
            bus->set_enumerated(shared_future<void>());
            try {
                outcome.get();
            } catch (const std::runtime_error&) {
                // Only a runtime_error queues the bus for a timed retry; any other exception
                // leaves the lambda and fails the returned future.
                enter_retry(bus);
            }
        },
        "DevMgr onPlugHandler enumerating 1");
}

// ---- removal ----

void DeviceManager::onUnplug(std::shared_ptr<IHardwareDevice> device) {
    unplug(device);
}

void DeviceManager::unplug(const std::shared_ptr<IHardwareDevice>& hardware) {
    const auto found = device_map_.find(hardware);
    if (found == device_map_.end()) {
        return;
    }
    // The entry is copied because remove_devices unplugs other entries and erase removes this one
    // before the unsubscribe below.
    const Entry entry = found->second;
    // The bus's devices are removed first, recursively through unplug, so they leave before their
    // host is closed.
    if (auto bus = device_as_bus(entry.device)) {
        remove_devices(bus);
    }
    entry.device->close();
    if (entry.announced) {
        publish_removal(entry.device);
    }
    device_map_.erase(hardware);
    Subscriber<IIDevice::AttributeChange>::unsubscribe(entry.device);
}

bool DeviceManager::on_bus(const std::shared_ptr<IHardwareDevice>& hardware,
                           const std::shared_ptr<IHardwareBus>& bus) {
    // A device whose bus has expired belongs to no bus.
    const auto owner = hardware->bus().lock();
    if (!owner) {
        return false;
    }
    if (owner == bus) {
        return true;
    }
    const auto layers = stack_layers_.find(bus);
    // A device of a lower layer of a stack counts as on the stack's top bus, through the layers
    // that connectToHardwareBusses recorded.
    return layers != stack_layers_.end() && layers->second.count(owner) != 0;
}

void DeviceManager::remove_devices(std::shared_ptr<IHardwareBus> bus) {
    // Devices are collected first because unplug erases from device_map_ while the loop would
    // still be walking it.
    std::vector<std::shared_ptr<IHardwareDevice>> leaving;
    for (const auto& [hardware, entry] : device_map_) {
        if (on_bus(hardware, bus)) {
            leaving.push_back(hardware);
        }
    }
    for (const auto& hardware : leaving) {
        unplug(hardware);
    }
    enumerated_buses_.erase(bus);
    retry_buses_.erase(bus);
}

void DeviceManager::onPowerChange(bool suspending) {
    if (suspending) {
        return;
    }
    // Only a resume acts. The loop walks a copy of the set and does not wait for the enumerations.
    for (const auto& bus : BusSet(enumerated_buses_)) {
        bus->enumerate_async().ignore();
    }
    for (const auto& [hardware, entry] : device_map_) {
        entry.device->recheck_connection();
    }
}

// ---- Bluetooth LE halves ----

bool DeviceManager::link_ble_halves(const std::shared_ptr<IDevice>& device) {
    // Returns true for exactly the index-1 half when GATT and pairing are both on, whether or not
    // its partner is present yet; such a half stays hidden. For example, if index 2 arrives while
    // index 1 is stored, the index-2 device records index 1 and returns false, so it is announced.
    if (!bluetooth_le_gatt_ || !bluetooth_le_pairing_ || device->connection_kind() != 3) {
        return false;
    }
    const int index = device->device_index();
    const int partner = index == 1 ? 2 : 1;
    if (index == 1 && static_cast<std::uint32_t>(device->product_id()) ==
                          receiver_table::kNeverHiddenBleProductId) {
        return false;
    }
    for (const auto& [hardware, entry] : device_map_) {
        const auto& other = entry.device;
        if (other == device || other->connection_kind() != 3 || other->device_index() != partner) {
            continue;
        }
        // The half with index 2 records the half with index 1.
        if (index == 1) {
            if (auto second = std::dynamic_pointer_cast<Device>(other)) {
                second->add_companion_device(device);
            }
        } else if (index == 2) {
            if (auto second = std::dynamic_pointer_cast<Device>(device)) {
                second->add_companion_device(other);
            }
        }
    }
    return index == 1;
}

// ---- device lists ----

IIDeviceManager::DeviceList DeviceManager::list_devices() {
    DeviceList list;
    for (const auto& [hardware, entry] : device_map_) {
        // The same test that hides a half at plug leaves it out of the list; the call also records
        // companions again.
        if (bluetooth_le_pairing_ && link_ble_halves(entry.device)) {
            continue;
        }
        list.push_back(entry.device);
    }
    return list;
}

future<IIDeviceManager::DeviceList> DeviceManager::devices_async() {
    // The list is built only after lazy_init has finished; a failed start rethrows from get(), so
    // the returned future carries that error.
    return weak_queue().async(
        [this] {
            auto started = weak_queue().async([this] { return lazy_init(); }, "DevMgr lazyInit 1");
            started.via(weak_queue());
            return started.then(
                [this](future<void> outcome) {
                    outcome.get();
                    for (const auto& bus : BusSet(connected_buses_)) {
                        bus->refresh();
                    }
                    return list_devices();
                },
                "DevMgr devices lazyInit");
        },
        "DevMgr devices");
}

future<IIDeviceManager::DeviceList>
DeviceManager::devices_on_bus_async(std::shared_ptr<IDevice> host) {
    return weak_queue().async(
        [this, host] {
            DeviceList list;
            // A null host, or one that is not a bus, gives an empty list. Only devices whose own
            // bus is exactly this bus are listed; lower stack layers are not searched, unlike
            // on_bus.
            const auto bus = host ? device_as_bus(host) : nullptr;
            if (!bus) {
                return list;
            }
            for (const auto& [hardware, entry] : device_map_) {
                if (hardware->bus().lock() == bus) {
                    list.push_back(entry.device);
                }
            }
            return list;
        },
        "DevMgr devices_on_bus");
}

} // namespace portix
