// The receiver bus's slot table: paired devices arriving and leaving, the
// re-check of the pairings when the manager becomes active again, and the
// routing of reports and write traffic to the paired device they name.

#include "receiver/MeshlinkBus.hpp"

#include "receiver/MeshlinkDevice.hpp"

namespace portix {

std::shared_ptr<MeshlinkDevice> MeshlinkBus::slot_device(int slot) {
    std::lock_guard lock(slots_mutex_);
    if (slot < 0 || slot >= slot_count_) {
        return nullptr;
    }
    return slots_[static_cast<std::size_t>(slot)];
}

void MeshlinkBus::set_slot_device(int slot, std::shared_ptr<MeshlinkDevice> device) {
    std::lock_guard lock(slots_mutex_);
    if (slot < 0 || slot >= slot_count_) {
        return;
    }
    slots_[static_cast<std::size_t>(slot)] = std::move(device);
}

std::vector<std::shared_ptr<MeshlinkDevice>> MeshlinkBus::slot_devices() {
    std::vector<std::shared_ptr<MeshlinkDevice>> list;
    for (int slot = 0; slot < slot_count_; ++slot) {
        if (auto device = slot_device(slot)) {
            list.push_back(std::move(device));
        }
    }
    return list;
}

void MeshlinkBus::mark_link_up(int slot) {
    if (auto device = slot_device(slot)) {
        device->onConnect();
    }
}

void MeshlinkBus::mark_link_down(int slot) {
    if (auto device = slot_device(slot)) {
        device->onDisconnect();
    }
}

void MeshlinkBus::raise_plug(const std::shared_ptr<IHardwareDevice>& device) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onPlug(device); },
        "MeshlinkBus::PlugUnplug::onPlug");
}

void MeshlinkBus::raise_unplug(const std::shared_ptr<IHardwareDevice>& device) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onUnplug(device); },
        "MeshlinkBus::PlugUnplug::onUnplug");
}

void MeshlinkBus::device_arrival(const std::shared_ptr<MeshlinkBus>& self, int slot, int product_id,
                                 int device_type, int protocol, bool link, bool counting) {
    if (slot < 0 || slot >= slot_count_) {
        return;
    }
    bool made = false;
    if (auto current = slot_device(slot); !current || current->product_id() != product_id) {
        if (current) {
            // Another device took the slot: the old one hears it lost its link.
            mark_link_down(slot);
            device_removal(self, slot);
        }
        set_slot_device(slot, std::make_shared<MeshlinkDevice>(self, slot, product_id, device_type,
                                                               protocol, link));
        made = true;
    }
    if (link) {
        mark_link_up(slot);
    } else {
        mark_link_down(slot);
    }
    if (counting) {
        std::lock_guard lock(arrivals_mutex_);
        ++arrivals_[slot];
    }
    // During an enumeration the manager lists the devices when it is done.
    if (made && !counting) {
        if (auto device = slot_device(slot)) {
            raise_plug(device);
        }
    }
}

void MeshlinkBus::device_removal(const std::shared_ptr<MeshlinkBus>& self, int slot) {
    if (slot < 0 || slot >= slot_count_) {
        return;
    }
    // A new device with the slot's id stands in: subscribers match it to theirs by id.
    raise_unplug(std::make_shared<MeshlinkDevice>(self, slot, 0, 0, 0, false));
    set_slot_device(slot, nullptr);
}

bool MeshlinkBus::subscribe_traffic() {
    Subscriber<IIHardwareDevice::Write>::subscribe(receiver_hardware(),
                                                   inline_executor_.get_executor());
    return true;
}

void MeshlinkBus::route_device_report(const std::vector<Byte>& report, unsigned os_error,
                                      unsigned length, DeviceInterface channel) {
    const int index = report[1];
    const Byte sub_id = report[2];
    if (index == 0xFF || index == 0 || index > slot_count_ || sub_id == 0x40 || sub_id == 0x41) {
        return;
    }
    auto device = slot_device(index - 1);
    if (!device) {
        return;
    }
    device->onRead(report, os_error, length, channel);
    // Any ordinary report proves the link is up; an error reply does not.
    if (!device->is_connected() && sub_id != 0x8F) {
        mark_link_up(index - 1);
    }
}

namespace {

// The paired device a written or read frame of the receiver names, if any.
int traffic_slot(const std::vector<Byte>& frame, int slot_count) {
    if (frame.size() <= 6) {
        return -1;
    }
    const int index = frame[1];
    if (index < 1 || index > 254 || index > slot_count) {
        return -1;
    }
    return index - 1;
}

} // namespace

void MeshlinkBus::onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    if (const int slot = traffic_slot(report, slot_count_); slot >= 0) {
        if (auto device = slot_device(slot)) {
            device->onWrite(report, code, os_error);
        }
    }
    Device::onWrite(std::move(report), code, os_error);
}

void MeshlinkBus::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    if (const int slot = traffic_slot(report, slot_count_); slot >= 0) {
        if (auto device = slot_device(slot)) {
            device->onTrafficRead(report, code, os_error);
        }
    }
    Device::onTrafficRead(std::move(report), code, os_error);
}

void MeshlinkBus::onActiveChanged(bool active) {
    const bool was_active = manager_active();
    Device::onActiveChanged(active);
    if (!active || active == was_active) {
        return;
    }
    // Pairings may have changed while the manager was inactive: enumerate
    // afresh and tell the subscribers only when the devices differ.
    std::vector<std::shared_ptr<MeshlinkDevice>> old_slots;
    {
        std::lock_guard lock(slots_mutex_);
        old_slots = slots_;
    }
    auto old_devices = slot_devices();
    for (int slot = 0; slot < slot_count_; ++slot) {
        set_slot_device(slot, nullptr);
    }
    auto enumeration = enumerate_async();
    enumeration.via(queue_executor_.get_executor());
    std::weak_ptr<Device> weak = weak_from_this();
    enumeration
        .then(
            [weak, old_devices, old_slots](future<void> done) {
                if (auto bus = std::static_pointer_cast<MeshlinkBus>(weak.lock())) {
                    bus->report_pairing_changes(std::move(done), old_devices, old_slots);
                }
            },
            "report device pairing changes")
        .ignore();
}

void MeshlinkBus::report_pairing_changes(
    future<void> enumeration, const std::vector<std::shared_ptr<MeshlinkDevice>>& old_devices,
    const std::vector<std::shared_ptr<MeshlinkDevice>>& old_slots) {
    enumeration.get();
    const auto new_devices = slot_devices();
    bool same = new_devices.size() == old_devices.size();
    for (std::size_t i = 0; same && i < new_devices.size(); ++i) {
        same = new_devices[i]->product_id() == old_devices[i]->product_id();
    }
    if (same) {
        // The old objects stay in use; those of the enumeration are dropped.
        std::lock_guard lock(slots_mutex_);
        slots_ = old_slots;
        return;
    }
    for (const auto& device : old_devices) {
        raise_unplug(device);
    }
    for (const auto& device : new_devices) {
        raise_plug(device);
    }
}

} // namespace portix
