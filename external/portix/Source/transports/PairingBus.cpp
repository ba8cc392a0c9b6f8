/*
 * Wraps a lower hardware bus and presents each of its devices as a PairingDevice held in
 * paired_by_path_, keyed by path. Listing through devices() and the plug, unplug and radio events
 * of the buses below all edit that map under paired_mutex_. They gather plug and unplug
 * announcements, make them only after the lock is released, and then call save(), which writes the
 * Bluetooth-linked devices to the file chosen by set_persist. For Bluetooth LE, the interface not
 * carrying VXP is either hidden or joined to its paired device, waiting in spare_devices_ until
 * that device exists. Paired devices call back through unpair_device and announce_device, which
 * run later on the host's queue.
 */
#include "transports/PairingBus.hpp"

#include "core/ErrorStatus.hpp"
#include "core/LastError.hpp"
#include "core/future.hpp"
#include "device/interfaces/IBluetoothDevice.hpp"
#include "device/interfaces/IHardwareDevice.hpp"
#include "transports/PairedDeviceStore.hpp"
#include "transports/PairingDevice.hpp"

#include <exception>
#include <optional>
#include <utility>

namespace portix {

namespace {

// Transport code of a Bluetooth LE device as reported by IBluetoothDevice::transport(). save()
// also compares it with a PairingDevice's connection_type().
constexpr int transport_bluetooth_le = 3;
// Connection type of a hardware device reached through GATT. It is compared with vxp_over_gatt_ to
// pick which Bluetooth LE interface is the one in use.
constexpr int transport_gatt = 4;
// Interface code of a stored entry for the VXP characteristic. set_persist skips Bluetooth LE
// entries whose code disagrees with vxp_over_gatt_.
constexpr int interface_vxp_characteristic = 4;

// True only when the paired device has its own Bluetooth device and both report the same id. A
// paired device without one never matches, so non-Bluetooth devices are never joined or replaced.
// Expects bluetooth to be non-null.
bool same_bluetooth_device(const std::shared_ptr<PairingDevice>& paired,
                           const std::shared_ptr<IBluetoothDevice>& bluetooth) {
    const auto& own = paired->bluetooth_device();
    return own && own->id() == bluetooth->id();
}

} // namespace

// Both options are read from the host once, so later configuration changes do not affect this bus.
// The host is kept only as a weak pointer.
PairingBus::PairingBus(const std::shared_ptr<IBusHost>& host, std::shared_ptr<IHardwareBus> wrapped)
    : wrapped_bus_(std::move(wrapped)), host_(host),
      pair_second_interfaces_(host->config_value(ConfigItem::BluetoothLeGatt)),
      vxp_over_gatt_(host->config_value(ConfigItem::BluetoothLePairing)),
      queued_executor_(host->job_queue(), this) {
    set_job_queue(host->job_queue());
}

PairingBus::~PairingBus() = default;

// ---- the buses below ----

std::vector<std::shared_ptr<IHardwareBus>> PairingBus::secondary_buses() {
    // With neither Bluetooth LE option set, the Bluetooth LE buses are not consulted at all, so
    // only the wrapped bus supplies devices and events.
    if (!pair_second_interfaces_ && !vxp_over_gatt_) {
        return {};
    }
    return wrapped_bus_->ble_buses();
}

// Called from both devices() and on_subscribe. Events go through the weak executor, so they reach
// the bus only while it is still owned.
void PairingBus::listen_to_hardware_buses() {
    const executor events = queued_executor_.get_executor();
    Subscriber<IIHardwareBus::PlugUnplug>::subscribe(wrapped_bus_, events);
    for (const auto& secondary : secondary_buses()) {
        try {
            Subscriber<IIHardwareBus::PlugUnplug>::subscribe(secondary, events);
        } catch (const std::exception&) {
            // The other buses still count.
        }
    }
}

// Runs when a listener subscribes to this bus's plug events. The bus then listens to the hardware
// buses and to radio arrival and removal on each Bluetooth bus.
void PairingBus::on_subscribe(IIHardwareBus::PlugUnplug*) {
    listen_to_hardware_buses();
    // Radio events come from the Bluetooth stack's threads; handled on the
    // host's queue they never meet the maps' other users.
    const executor radio_events = queued_executor_.get_executor();
    for (const auto& bus : wrapped_bus_->bluetooth_buses()) {
        // Buses that are not an IBluetoothBus are skipped without error.
        if (auto bluetooth = std::dynamic_pointer_cast<IBluetoothBus>(bus)) {
            Subscriber<IIBluetoothBus::RadioArrivalRemovalExternal>::subscribe(bluetooth,
                                                                               radio_events);
        }
    }
}

// Asks each Bluetooth bus in turn and returns the first device known under this path, or null when
// none knows it. A null result means the path is treated as a device with no Bluetooth link.
std::shared_ptr<IBluetoothDevice> PairingBus::find_bluetooth_device(const std::string& path) {
    for (const auto& bus : wrapped_bus_->bluetooth_buses()) {
        if (auto bluetooth = std::dynamic_pointer_cast<IBluetoothBus>(bus)) {
            if (auto device = bluetooth->device(path)) {
                return device;
            }
        }
    }
    return nullptr;
}

// ---- second interfaces of Bluetooth LE devices ----

bool PairingBus::take_as_second_device(const std::shared_ptr<IBluetoothDevice>& bluetooth,
                                       const std::shared_ptr<IHardwareDevice>& device) {
    // Devices without a Bluetooth link, and classic Bluetooth devices, are never taken as a second
    // interface, so each gets a paired device of its own.
    if (!bluetooth || bluetooth->transport() != transport_bluetooth_le) {
        return false;
    }
    // The interface in use carries VXP: the GATT one with option 3, else HID.
    if (vxp_over_gatt_ == (device->connection_type() == transport_gatt)) {
        // Example: with vxp_over_gatt_ true, a GATT device gives true == true, returns here and
        // becomes the primary. A HID device gives true == false, falls through, and is taken as
        // the second interface.
        return false;
    }
    // This product's second interface is presented as a device of its own instead of being joined
    // or hidden.
    if (device->product_id() == separate_second_interface_product) {
        return false;
    }
    // Without pair_second_interfaces_ the interface is still reported as taken, so it is simply
    // left off the bus.
    if (pair_second_interfaces_) {
        for (const auto& [path, paired] : paired_by_path_) {
            if (same_bluetooth_device(paired, bluetooth)) {
                paired->attach_second_device(device);
                return true;
            }
        }
        // No paired device exists yet, so the interface is parked by Bluetooth id until
        // claim_spare_device runs for it. A later second interface with the same id overwrites
        // this one.
        spare_devices_[bluetooth->id()] = device;
    }
    return true;
}

// Called right after a new paired device enters the map, so that a second interface which arrived
// first joins it.
void PairingBus::claim_spare_device(const std::shared_ptr<PairingDevice>& paired) {
    const auto& bluetooth = paired->bluetooth_device();
    if (!pair_second_interfaces_ || !bluetooth ||
        bluetooth->transport() != transport_bluetooth_le) {
        return;
    }
    const auto spare = spare_devices_.find(bluetooth->id());
    if (spare != spare_devices_.end()) {
        paired->attach_second_device(spare->second);
        // Erased once attached, so an interface is held in only one place.
        spare_devices_.erase(spare);
    }
}

// Moves the paired device's second interface back into spare_devices_ before the paired device
// leaves the map. A replacement under a new path can then claim it.
void PairingBus::release_second_device(const std::shared_ptr<PairingDevice>& paired) {
    const auto& bluetooth = paired->bluetooth_device();
    if (!bluetooth) {
        return;
    }
    // A null argument detaches whatever second interface is attached.
    if (auto second = paired->detach_second_device(nullptr)) {
        spare_devices_[bluetooth->id()] = std::move(second);
    }
}

// The unplugged device is removed from the spares and offered to every paired device for
// detaching. detach_second_device matches by id, so only a paired device holding it is changed.
void PairingBus::forget_spare_device(const std::shared_ptr<IHardwareDevice>& device) {
    if (!pair_second_interfaces_ || !device) {
        return;
    }
    std::erase_if(spare_devices_, [&device](const auto& entry) { return entry.second == device; });
    for (const auto& [path, paired] : paired_by_path_) {
        paired->detach_second_device(device);
    }
}

// Builds a paired device for a live hardware device, taking id, product and name from that device.
// The radio starts as unknown_radio, and PairingDevice::start looks it up when the Bluetooth
// device is already connected.
std::shared_ptr<PairingDevice>
PairingBus::make_paired_device(const std::shared_ptr<IHardwareDevice>& device,
                               const std::shared_ptr<IBluetoothDevice>& bluetooth) {
    return PairingDevice::create(shared_from_this(), device, device->id(), device->product_id(),
                                 device->name(), bluetooth, PairingDevice::unknown_radio,
                                 device->connection_type());
}

// Compares pointers as well as paths. A PairingDevice that was erased, or replaced by another
// under the same path, no longer counts.
bool PairingBus::presents(const std::shared_ptr<PairingDevice>& device) const {
    const auto it = paired_by_path_.find(device->id());
    return it != paired_by_path_.end() && it->second == device;
}

// ---- announcing ----

void PairingBus::announce(const Announcements& announcements) {
    // Sent in the order collected, so the unplug of a replaced device comes before the plug of its
    // replacement.
    for (const auto& a : announcements) {
        if (a.plug) {
            announce_plug(a.device);
        } else {
            announce_unplug(a.device);
        }
    }
}

void PairingBus::announce_plug(const std::shared_ptr<IHardwareDevice>& device) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onPlug(device); },
        "PairingBus::PlugUnplug::onPlug");
}

void PairingBus::announce_unplug(const std::shared_ptr<IHardwareDevice>& device) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onUnplug(device); },
        "PairingBus::PlugUnplug::onUnplug");
}

// ---- listing ----

std::vector<std::shared_ptr<IHardwareDevice>> PairingBus::devices() {
    // Listing also makes the bus listen to the buses below, even before anyone has subscribed.
    listen_to_hardware_buses();
    // Cleared first, so the status read after each listing belongs to that listing alone.
    set_last_error(ErrorCode::Success, nullptr, 0);
    // The first failed listing is the caller's answer.
    std::optional<ErrorStatus> failure;
    auto listed = wrapped_bus_->devices();
    // An empty list with a non-success status counts as a failure. A non-empty list counts as
    // success whatever the status says.
    if (listed.empty() && last_error_status().code != ErrorCode::Success) {
        failure = last_error_status();
    }
    for (const auto& secondary : secondary_buses()) {
        try {
            auto more = secondary->devices();
            // Only the first failure is kept; later ones do not overwrite it.
            if (more.empty() && !failure && last_error_status().code != ErrorCode::Success) {
                failure = last_error_status();
            }
            listed.insert(listed.end(), more.begin(), more.end());
        } catch (const std::exception&) {
            // That bus adds nothing.
        }
    }

    Announcements announcements;
    std::vector<std::shared_ptr<IHardwareDevice>> answer;
    bool changed = false;
    {
        std::lock_guard lock(paired_mutex_);
        for (const auto& device : listed) {
            const std::string path = device->id();
            if (paired_by_path_.count(path) != 0) {
                // Remembered devices get their hardware device from onPlug.
                continue;
            }
            const auto bluetooth = find_bluetooth_device(path);
            if (take_as_second_device(bluetooth, device)) {
                continue;
            }
            auto paired = make_paired_device(device, bluetooth);
            paired_by_path_.emplace(path, paired);
            claim_spare_device(paired);
            // A device whose radio is absent enters the map unannounced and is not returned. It is
            // announced later, by onRadioArrival or announce_device.
            if (paired->radio_available()) {
                announcements.push_back({true, paired});
            }
            // Set whenever the map grows, not only when something is announced, so an unannounced
            // device is still saved.
            changed = true;
        }
        // Built from the whole map, so remembered devices without a hardware handle are returned
        // too, as long as their radio is present.
        for (const auto& [path, paired] : paired_by_path_) {
            if (paired->radio_available()) {
                answer.push_back(paired);
            }
        }
    }
    // Made after the lock is released, so subscribers may call back into the bus without blocking
    // on paired_mutex_, which is not recursive.
    announce(announcements);
    if (changed) {
        save();
    }
    // Restores the first listing failure as the caller's last error. This matters because the
    // announcements and save() ran after that status was recorded.
    if (failure) {
        failure->set_last_error();
    } else {
        set_last_error(ErrorCode::Success, nullptr, 0);
    }
    return answer;
}

// Only Bluetooth-linked devices are checked. Paths are collected first and erased afterwards,
// because erasing inside the loop would invalidate the iteration.
void PairingBus::refresh() {
    Announcements announcements;
    {
        std::lock_guard lock(paired_mutex_);
        std::vector<std::string> gone;
        for (const auto& [path, paired] : paired_by_path_) {
            if (paired->bluetooth_device() && !find_bluetooth_device(path)) {
                gone.push_back(path);
                announcements.push_back({false, paired});
            }
        }
        for (const auto& path : gone) {
            // The second interface goes back to the spares before the entry is erased.
            release_second_device(paired_by_path_.at(path));
            paired_by_path_.erase(path);
        }
    }
    announce(announcements);
    if (!announcements.empty()) {
        save();
    }
}

// ---- events of the buses below ----

void PairingBus::onPlug(std::shared_ptr<IHardwareDevice> device) {
    if (!device->open()) {
        // Listed again by the next devices().
        return;
    }
    const std::string path = device->id();
    Announcements announcements;
    std::shared_ptr<PairingDevice> paired;
    {
        std::lock_guard lock(paired_mutex_);
        // A path already in the map keeps its paired device. Only a new path goes through the
        // second-interface and replacement checks.
        if (paired_by_path_.count(path) == 0) {
            const auto bluetooth = find_bluetooth_device(path);
            if (take_as_second_device(bluetooth, device)) {
                // Returns before any announcement or save; the lock guard releases the mutex.
                return;
            }
            if (bluetooth) {
                // The same Bluetooth device under a new path replaces the old.
                for (auto it = paired_by_path_.begin(); it != paired_by_path_.end(); ++it) {
                    if (same_bluetooth_device(it->second, bluetooth)) {
                        announcements.push_back({false, it->second});
                        release_second_device(it->second);
                        // The loop breaks right after the erase, because the iterator is invalid
                        // once erased. Only the first match is replaced.
                        paired_by_path_.erase(it);
                        break;
                    }
                }
            }
            auto made = make_paired_device(device, bluetooth);
            paired_by_path_.emplace(path, made);
            claim_spare_device(made);
            if (made->radio_available()) {
                announcements.push_back({true, made});
            }
        }
        // Taken from the map in both cases: the paired device just made, or the one already there.
        paired = paired_by_path_.at(path);
    }
    announce(announcements);
    // Bluetooth-linked and VXP-characteristic devices take the plugged handle as their primary;
    // set_primary_device ignores it if a primary is already attached. Other devices received the
    // handle when they were created.
    if (paired->bluetooth_device() || paired->vxp_characteristic()) {
        // A remembered device gets its HID device here.
        paired->set_primary_device(device);
    }
    // Saved on every plug, even when the map did not change.
    save();
}

void PairingBus::onUnplug(std::shared_ptr<IHardwareDevice> device) {
    Announcements announcements;
    {
        std::lock_guard lock(paired_mutex_);
        const auto it = paired_by_path_.find(device->id());
        if (it != paired_by_path_.end()) {
            const auto paired = it->second;
            // A device with no Bluetooth link leaves the bus together with its handle.
            if (!paired->bluetooth_device()) {
                announcements.push_back({false, paired});
                paired_by_path_.erase(it);
            } else if (paired->radio_available()) {
                // Stays on the bus, disconnected, until the device comes back.
                paired->clear_primary_device();
            } else {
                // With the radio absent but still known, the entry is kept without its handle.
                // With the radio cleared by an unpair, the entry is dropped. Either way,
                // subscribers hear an unplug.
                if (!paired->radio().empty()) {
                    paired->clear_primary_device();
                } else {
                    release_second_device(paired);
                    paired_by_path_.erase(it);
                }
                announcements.push_back({false, paired});
            }
        }
        // Runs for every unplug, including paths that were never in the map, because the device
        // may be a parked or attached second interface.
        forget_spare_device(device);
    }
    announce(announcements);
    save();
}

// Power changes from below are passed on to this bus's own subscribers unchanged.
void PairingBus::onPowerChange(bool suspending) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [suspending](IIHardwareBus::PlugUnplug* s) { s->onPowerChange(suspending); },
        "PairingBus::PlugUnplug::onPowerChange");
}

// ---- radios ----

void PairingBus::onRadioArrival(std::string radio) {
    // Each Bluetooth-linked device is first checked for a lost pairing. If it is still paired and
    // uses the arriving radio, it is announced as plugged; lost pairings are removed from the map.
    Announcements announcements;
    {
        std::lock_guard lock(paired_mutex_);
        std::vector<std::string> gone;
        for (const auto& [path, paired] : paired_by_path_) {
            if (!paired->bluetooth_device()) {
                continue;
            }
            // pairing_gone may ask the Bluetooth stack and may update the device's stored radio.
            if (paired->pairing_gone()) {
                gone.push_back(path);
            } else if (paired->radio() == radio) {
                announcements.push_back({true, paired});
            }
        }
        for (const auto& path : gone) {
            const auto paired = paired_by_path_.at(path);
            release_second_device(paired);
            paired_by_path_.erase(path);
            // Whoever holds it must let it go too.
            announcements.push_back({false, paired});
        }
    }
    announce(announcements);
    // Saved only when something was announced, which includes every removal.
    if (!announcements.empty()) {
        save();
    }
}

// Nothing is erased here: devices on the removed radio stay in the map and only subscribers hear
// an unplug. The radio_available check means a radio still reported present produces no event.
void PairingBus::onRadioRemoval(std::string radio) {
    Announcements announcements;
    {
        std::lock_guard lock(paired_mutex_);
        for (const auto& [path, paired] : paired_by_path_) {
            if (paired->bluetooth_device() && paired->radio() == radio &&
                !paired->radio_available()) {
                announcements.push_back({false, paired});
            }
        }
    }
    announce(announcements);
}

// ---- requests of the paired devices ----

void PairingBus::unpair_device(const std::shared_ptr<PairingDevice>& device) {
    // The job holds the device by shared pointer, which keeps it alive until the job runs.
    // bad_weak_ptr comes from the weak executor once the bus is no longer owned.
    try {
        queued_executor_
            .async(
                [this, device] {
                    Announcements announcements;
                    {
                        std::lock_guard lock(paired_mutex_);
                        // A device replaced under a new path speaks no more
                        // for the bus.
                        if (!presents(device) || !device->bluetooth_device()) {
                            return;
                        }
                        // A device whose radio is still present stays announced. One on an absent
                        // radio is unplugged, and it is removed once the unpair has cleared its
                        // radio.
                        if (!device->radio_available()) {
                            announcements.push_back({false, device});
                            if (device->radio().empty()) {
                                release_second_device(device);
                                paired_by_path_.erase(device->id());
                            }
                        }
                    }
                    announce(announcements);
                    // Saved even when nothing was announced.
                    save();
                },
                "unpair device")
            .ignore();
    } catch (const std::bad_weak_ptr&) {
        // The bus is going away.
    }
}

void PairingBus::announce_device(const std::shared_ptr<PairingDevice>& device) {
    try {
        queued_executor_
            .async(
                [this, device] {
                    bool available = false;
                    {
                        std::lock_guard lock(paired_mutex_);
                        // Checked when the job runs rather than when it was requested, so a device
                        // replaced or removed in the meantime is not announced.
                        available = presents(device) && device->radio_available();
                    }
                    if (available) {
                        announce_plug(device);
                    }
                },
                "announce device")
            .ignore();
    } catch (const std::bad_weak_ptr&) {
        // The bus is going away.
    }
}

// ---- the file ----

void PairingBus::set_persist(std::string directory) {
    // Plain concatenation, so the directory must end in a separator: "cfg/" gives
    // "cfg/paired.xml", while "cfg" would give "cfgpaired.xml".
    const std::string file = directory.empty() ? std::string() : directory + file_name;
    {
        std::lock_guard lock(paired_mutex_);
        paired_file_ = file;
    }
    // An empty directory leaves paired_file_ empty, after which save() returns at once.
    if (file.empty()) {
        return;
    }
    // Loaded outside the lock; the entries are merged into the map afterwards.
    const auto entries = PairedDeviceStore::load(file);
    Announcements announcements;
    {
        std::lock_guard lock(paired_mutex_);
        for (const auto& entry : entries) {
            const int interface_code = entry.interface_code();
            // An entry for a path already present only fills in a missing name.
            if (const auto known = paired_by_path_.find(entry.path);
                known != paired_by_path_.end()) {
                known->second->set_name_if_empty(entry.name);
                continue;
            }
            const auto bluetooth = find_bluetooth_device(entry.path);
            // An entry whose path the Bluetooth stack does not know is skipped, and the next
            // save() leaves it out of the file.
            if (!bluetooth) {
                continue;
            }
            // An entry for the Bluetooth LE interface not in use.
            if (bluetooth->transport() == transport_bluetooth_le &&
                vxp_over_gatt_ != (interface_code == interface_vxp_characteristic)) {
                continue;
            }
            // Created without a hardware handle; onPlug attaches one when the handle appears.
            auto paired =
                PairingDevice::create(shared_from_this(), nullptr, entry.path, entry.product_id,
                                      entry.name, bluetooth, entry.radio, interface_code);
            // Entries whose pairing has ended are not restored.
            if (paired->pairing_gone()) {
                continue;
            }
            paired_by_path_.emplace(entry.path, paired);
            if (paired->radio_available()) {
                announcements.push_back({true, paired});
            }
        }
    }
    announce(announcements);
    // Writes the merged state back at once, dropping the entries that were skipped.
    save();
}

// Copies the file name and the Bluetooth-linked devices under paired_mutex_, then builds entries
// outside that lock. It writes under file_mutex_, so concurrent saves do not interleave.
void PairingBus::save() {
    std::string file;
    std::vector<std::shared_ptr<PairingDevice>> remembered;
    {
        std::lock_guard lock(paired_mutex_);
        if (paired_file_.empty()) {
            return;
        }
        file = paired_file_;
        for (const auto& [path, paired] : paired_by_path_) {
            if (paired->bluetooth_device()) {
                remembered.push_back(paired);
            }
        }
    }
    std::vector<PairedDeviceStore::Entry> entries;
    for (const auto& paired : remembered) {
        auto radio = paired->radio();
        // A cleared radio means the pairing is gone, so nothing is remembered for that device.
        if (radio.empty()) {
            continue;
        }
        const char* interface = PairedDeviceStore::classic;
        // Bluetooth LE devices record which interface is in use; every other device is stored as
        // classic.
        if (paired->connection_type() == transport_bluetooth_le) {
            interface = paired->vxp_characteristic() ? PairedDeviceStore::ble_vxp_characteristic
                                                     : PairedDeviceStore::ble_hid;
        }
        entries.push_back(
            {paired->id(), paired->product_id(), paired->name(), std::move(radio), interface});
    }
    std::lock_guard lock(file_mutex_);
    // A failure is not reported: the next change tries again.
    PairedDeviceStore::save(file, entries);
}

} // namespace portix
