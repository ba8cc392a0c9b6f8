/*
 * Joins sub-devices to a hub device through the sub-devices feature. install puts a handler and a
 * frame router on the hub; the router sends each frame to the sub-device whose number is in byte
 * 1, and each sub-device's unsolicited listener calls forward_unsolicited, which requeues its
 * reports on the hub. Plugging, unplugging and enumeration all announce changes as event
 * kSubdeviceChanged through the hub. The map of plugged sub-devices and the enumeration count
 * share one mutex.
 */
#include "tests/sim/SimSubdeviceHub.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <utility>

namespace ffbtest {

namespace {

// Event number used for every plug, unplug and enumeration report of the feature.
constexpr std::uint8_t kSubdeviceChanged = 0;

} // namespace

SimSubdeviceHub::SimSubdeviceHub(Options options) : options_(options) {}

std::shared_ptr<SimSubdeviceHub>
SimSubdeviceHub::install(const std::shared_ptr<SimulatedVxpDevice>& hub) {
    return install(hub, Options{});
}

std::shared_ptr<SimSubdeviceHub>
SimSubdeviceHub::install(const std::shared_ptr<SimulatedVxpDevice>& hub, Options options) {
    auto sim = std::make_shared<SimSubdeviceHub>(options);
    const auto existing = hub->index_of(kFeatureId);
    // Reuses the index when the feature is already in the table, so installing on a device that
    // lists it keeps its position.
    sim->feature_index_ = existing ? *existing : hub->add_feature(kFeatureId);
    sim->hub_ = hub;
    hub->set_handler(kFeatureId,
                     [sim](const FeatureRequest& request) { return sim->handle(request); });
    std::weak_ptr<SimSubdeviceHub> weak = sim;
    // The router holds only a weak pointer; once the hub object is gone, routed frames get no
    // reports.
    hub->set_device_router([weak](const Bytes& frame) {
        const auto self = weak.lock();
        return self ? self->route(frame) : std::vector<InputReport>{};
    });
    return sim;
}

void SimSubdeviceHub::add_subdevice(std::uint8_t number, std::shared_ptr<SimulatedVxpDevice> device,
                                    std::uint8_t report_size) {
    // weak_from_this is empty unless this object is owned by a shared_ptr, as install creates it;
    // otherwise the listener does nothing.
    std::weak_ptr<SimSubdeviceHub> weak = weak_from_this();
    device->set_unsolicited_listener([weak, number] {
        if (const auto self = weak.lock()) {
            self->forward_unsolicited(number);
        }
    });
    {
        std::lock_guard lock(subdevices_mutex_);
        // Any sub-device already at this number is replaced in the map.
        subdevices_[number] = Plugged{std::move(device), report_size};
    }
    // Reported after the lock is released; report does not take subdevices_mutex_.
    report(number, kPresent, report_size);
}

void SimSubdeviceHub::remove_subdevice(std::uint8_t number) {
    std::shared_ptr<SimulatedVxpDevice> gone;
    {
        std::lock_guard lock(subdevices_mutex_);
        const auto it = subdevices_.find(number);
        if (it != subdevices_.end()) {
            gone = std::move(it->second.device);
            subdevices_.erase(it);
        }
    }
    if (gone) {
        // The listener is cleared outside the lock so the removed device no longer forwards
        // reports.
        gone->set_unsolicited_listener({});
    }
    // The absent report (flags 0, size 0) is queued even when no sub-device was at this number.
    report(number, 0, 0);
}

void SimSubdeviceHub::report(std::uint8_t number, std::uint8_t flags, std::uint8_t report_size) {
    if (const auto hub = hub_.lock()) {
        // Payload is number, flags, report size; nothing is queued if the hub device no longer
        // exists.
        hub->queue_notification(feature_index_, kSubdeviceChanged, {number, flags, report_size});
    }
}

std::shared_ptr<SimulatedVxpDevice> SimSubdeviceHub::subdevice(std::uint8_t number) const {
    std::lock_guard lock(subdevices_mutex_);
    const auto it = subdevices_.find(number);
    return it == subdevices_.end() ? nullptr : it->second.device;
}

std::size_t SimSubdeviceHub::enumerations() const {
    std::lock_guard lock(subdevices_mutex_);
    return enumerations_;
}

FeatureReply SimSubdeviceHub::handle(const FeatureRequest& request) {
    // The lock is held while the reply is built, so the count and the enumeration see one
    // consistent map.
    std::lock_guard lock(subdevices_mutex_);
    switch (request.function) {
    case 0:
        // The sub-device count is truncated to one byte.
        return FeatureReply::payload(
            {static_cast<std::uint8_t>(subdevices_.size()), options_.info_flags});
    case 1: {
        const auto it = subdevices_.find(byte_at(request.params, 0));
        if (it == subdevices_.end()) {
            // An unknown number is answered with flags 0 and size 0, not with an error.
            return FeatureReply::payload({0, 0});
        }
        return FeatureReply::payload({kPresent, it->second.report_size});
    }
    case 2: {
        ++enumerations_;
        FeatureReply reply = FeatureReply::payload({});
        // One event per plugged sub-device, in ascending number order because subdevices_ is a
        // std::map.
        for (const auto& [number, plugged] : subdevices_) {
            reply.then_notify(kSubdeviceChanged, {number, kPresent, plugged.report_size});
        }
        return reply;
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

std::vector<InputReport> SimSubdeviceHub::route(const Bytes& frame) {
    // The sub-device's replies echo the request's byte 1, its number.
    const auto device = subdevice(frame[1]);
    return device ? device->receive(frame) : std::vector<InputReport>{};
}

void SimSubdeviceHub::forward_unsolicited(std::uint8_t number) {
    const auto device = subdevice(number);
    const auto hub = hub_.lock();
    if (!device || !hub) {
        return;
    }
    for (auto& report : device->take_unsolicited()) {
        // Byte 1 is rewritten to the sub-device's number so the host can tell where the report
        // came from; reports of one byte or less pass unchanged, and each keeps its delay.
        if (report.bytes.size() > 1) {
            report.bytes[1] = number;
        }
        hub->queue_report(std::move(report.bytes), report.due_after);
    }
}

} // namespace ffbtest
