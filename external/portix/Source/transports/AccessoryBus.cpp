/*
 * Keeps the accessories behind one parent device in a map keyed by slot and presents them to the
 * device manager as a bus. Features call set_subdevice_present to add, refresh or replace an
 * accessory; each change raises plug or unplug, and the first accessory added subscribes the bus
 * to the parent's reports. Relayed reports and write outcomes are matched to an accessory by their
 * byte-1 device index through addressee. Every access to subdevices_ locks subdevices_mutex_,
 * since report callbacks and manager-queue jobs both reach it. When the manager turns active, the
 * bus raises Reenumerate for its subscribers.
 */
#include "transports/AccessoryBus.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "transports/AccessoryDevice.hpp"
#include "transports/Arbalest0003SubdevicePlain.hpp"

#include <utility>

namespace portix {

namespace {

// Shorter reports carry no accessory traffic.
constexpr std::size_t kShortestRelayed = 7;
// Device index 0xFF addresses the parent itself.
constexpr int kParentIndex = 0xFF;
// Byte 2 of an error reply to a register request.
constexpr Byte kErrorReply = 0x8F;

// The kind argument of set_subdevice_present chooses which accessory class make_subdevice builds.
enum Kind : int { kPlainAccessory = 0, kBridgeSubdevice = 1 };
// A bridge packet is a control byte and at least one byte of the message.
constexpr int kSmallestBridgeMtu = 2;

// A slot is a device index on the parent: one byte, never the parent's own;
// behind the bridge one of its sixteen slots.
bool valid_slot(int slot, int kind) {
    // Example: slot 15 is valid behind a bridge and 16 is not; a plain accessory takes 0 through
    // 254, since 255 is the parent.
    if (kind == kBridgeSubdevice) {
        return slot >= 0 && slot < AccessoryBus::kBridgeSlots;
    }
    return slot >= 0 && slot < kParentIndex;
}

} // namespace

std::shared_ptr<AccessoryBus> AccessoryBus::create(const std::shared_ptr<IDeviceManager>& manager,
                                                   const std::shared_ptr<IDevice>& device) {
    auto bus = std::make_shared<AccessoryBus>(manager, device);
    if (manager) {
        // Subscribing needs the shared pointer, which the constructor cannot have yet. Events then
        // run on the manager's queue, only while the bus lives.
        bus->Subscriber<IIDeviceManager::ActiveChanged>::subscribe(
            manager, bus->queue_executor_.get_safe_executor());
    }
    return bus;
}

AccessoryBus::AccessoryBus(const std::shared_ptr<IDeviceManager>& manager,
                           const std::shared_ptr<IDevice>& device)
    : parent_device_(device), manager_(manager),
      queue_executor_(manager ? manager->job_queue() : executor(), this),
      inline_executor_(immediate_executor(), this) {
    // Without a manager, the bus's own executor() serves as its job queue.
    set_job_queue(manager ? manager->job_queue() : executor());
}

AccessoryBus::~AccessoryBus() = default;

void AccessoryBus::set_subdevice_present(int slot, bool present, bool connected, int product_id,
                                         std::string name, int report_size, int kind) {
    if (!valid_slot(slot, kind)) {
        return;
    }
    if (auto old = find_subdevice(slot)) {
        // An accessory already in the slot with the same product id, name and report size is kept
        // and only told its connection state. Any other case, including present being false,
        // removes it and raises unplug before a new one can be made.
        if (present && old->same_identity(product_id, name, report_size)) {
            if (connected) {
                old->onConnect();
            } else {
                old->onDisconnect();
            }
            return;
        }
        store_subdevice(slot, nullptr);
        raise_unplug(old);
    }
    if (!present) {
        return;
    }
    // A parent that is already gone leaves the slot empty.
    const auto parent = receiver_device();
    if (!parent) {
        return;
    }
    auto accessory =
        make_subdevice(parent, slot, connected, product_id, std::move(name), report_size, kind);
    // make_subdevice refuses unknown kinds and bridge report sizes below 2; the slot then stays
    // empty.
    if (!accessory) {
        return;
    }
    store_subdevice(slot, accessory);
    raise_plug(accessory);
    // The first accessory starts the relay of the parent's reports.
    Subscriber<IIDevice::Report>::subscribe(parent, inline_executor_.get_safe_executor());
}

std::shared_ptr<AccessoryDevice>
AccessoryBus::make_subdevice(const std::shared_ptr<IDevice>& parent, int slot, bool connected,
                             int product_id, std::string name, int report_size, int kind) {
    // shared_from_this needs the bus to be owned by a shared pointer, which create ensures.
    const auto self = shared_from_this();
    switch (kind) {
    case kPlainAccessory:
        return std::make_shared<AccessoryDevice>(self, parent, slot, connected, product_id,
                                                 std::move(name), report_size);
    case kBridgeSubdevice:
        if (report_size < kSmallestBridgeMtu) {
            // Its messages could never carry a packet.
            return nullptr;
        }
        return std::make_shared<Arbalest0003SubdevicePlain>(
            self, parent, slot, connected, product_id, std::move(name), report_size);
    default:
        return nullptr;
    }
}

bool AccessoryBus::subdevice_connected(int slot) {
    const auto accessory = find_subdevice(slot);
    // An empty slot reads as not connected.
    return accessory && accessory->is_connected();
}

std::vector<std::shared_ptr<IHardwareDevice>> AccessoryBus::devices() {
    std::vector<std::shared_ptr<IHardwareDevice>> list;
    {
        std::lock_guard lock(subdevices_mutex_);
        // std::map iterates in key order, so the list comes out in slot order.
        for (const auto& [slot, accessory] : subdevices_) {
            list.push_back(accessory);
        }
    }
    // An empty list is a success, so the last error is cleared rather than left over from an
    // earlier call.
    if (list.empty()) {
        set_last_error(ErrorCode::Success, nullptr, 0);
    }
    return list;
}

std::shared_ptr<IDevice> AccessoryBus::receiver_device() {
    return parent_device_.lock();
}

std::vector<std::shared_ptr<IDevice>> AccessoryBus::paired_devices() {
    // A manager that is gone gives ShuttingDown and a parent that is gone gives DeviceRemoved,
    // each with an empty list.
    const auto manager = manager_.lock();
    if (!manager) {
        set_last_error_code(ErrorCode::ShuttingDown);
        return {};
    }
    const auto parent = receiver_device();
    if (!parent) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return {};
    }
    auto list = manager->devices_on_bus(parent);
    if (list.empty()) {
        set_last_error(ErrorCode::Success, nullptr, 0);
    }
    return list;
}

void AccessoryBus::subscribe_traffic() {
    if (auto parent = receiver_device()) {
        Subscriber<IIDevice::WriteReport>::subscribe(parent, inline_executor_.get_safe_executor());
    }
}

void AccessoryBus::onActiveChanged(bool active) {
    // Only a change counts: the first event always passes, and repeats of the same value are
    // ignored. Example: true, true, false, true raises Reenumerate twice.
    if (active_known_ && active == last_active_) {
        return;
    }
    last_active_ = active;
    active_known_ = true;
    if (!active) {
        return;
    }
    Producer<IIAccessoryBus::Reenumerate>::notify(
        [](IIAccessoryBus::Reenumerate* s) { s->onReenumerate(); },
        "IAccessoryBus::Reenumerate::onReenumerate");
}

std::shared_ptr<AccessoryDevice> AccessoryBus::addressee(const std::vector<Byte>& report) {
    // Reports shorter than 7 bytes, or addressed to index 0 or 0xFF, belong to no accessory.
    if (report.size() < kShortestRelayed) {
        return nullptr;
    }
    const int index = report[1];
    if (index == 0 || index == kParentIndex) {
        return nullptr;
    }
    return find_subdevice(index);
}

void AccessoryBus::onReport(const std::vector<Byte>& report, unsigned int os_error,
                            unsigned int length, IIDevice::ReportType /*type*/) {
    const auto accessory = addressee(report);
    if (!accessory) {
        return;
    }
    // onRead takes its report by value and rewrites byte 1 in that copy, so report[1] below still
    // holds the slot.
    accessory->onRead(report, os_error, length, DeviceInterface::Primary);
    // A report whose byte 2 is 0x8F is an error reply and does not mark the accessory connected;
    // the length check in addressee keeps index 2 in range.
    if (!accessory->is_connected() && report[2] != kErrorReply) {
        // The first ordinary report of an accessory shows it is there.
        if (auto current = find_subdevice(report[1])) {
            current->onConnect();
        }
    }
}

void AccessoryBus::onWriteReport(const std::vector<Byte>& report, ErrorCode code,
                                 unsigned int os_error) {
    // Write outcomes arrive here only after an accessory has asked for them through
    // subscribe_traffic.
    if (const auto accessory = addressee(report)) {
        accessory->onWrite(report, code, os_error);
    }
}

void AccessoryBus::onReadReport(const std::vector<Byte>& report, ErrorCode code,
                                unsigned int os_error) {
    // Routed by the same byte-1 index as onReport, but passed on without the connect check.
    if (const auto accessory = addressee(report)) {
        accessory->onTrafficRead(report, code, os_error);
    }
}

std::shared_ptr<AccessoryDevice> AccessoryBus::find_subdevice(int slot) {
    std::lock_guard lock(subdevices_mutex_);
    const auto found = subdevices_.find(slot);
    return found == subdevices_.end() ? nullptr : found->second;
}

void AccessoryBus::store_subdevice(int slot, std::shared_ptr<AccessoryDevice> accessory) {
    std::lock_guard lock(subdevices_mutex_);
    if (accessory) {
        subdevices_[slot] = std::move(accessory);
    } else {
        subdevices_.erase(slot);
    }
}

void AccessoryBus::raise_plug(const std::shared_ptr<AccessoryDevice>& accessory) {
    // Cast to IHardwareDevice, the type devices() lists; the lambda keeps its own reference for
    // the notification.
    std::shared_ptr<IHardwareDevice> device = accessory;
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onPlug(device); },
        "AccessoryBus::PlugUnplug::onPlug");
}

void AccessoryBus::raise_unplug(const std::shared_ptr<AccessoryDevice>& accessory) {
    std::shared_ptr<IHardwareDevice> device = accessory;
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onUnplug(device); },
        "AccessoryBus::PlugUnplug::onUnplug");
}

} // namespace portix
