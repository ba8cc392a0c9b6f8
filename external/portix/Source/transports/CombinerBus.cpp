/*
 * Sits between a wrapped bus and its listeners: it passes unsplit devices straight through and
 * gathers the handles of split devices into combined devices, keyed by their shared id. Both
 * devices() and the wrapped bus's plug events feed the same map, guarded by combined_mutex_. A
 * combined device is announced as plugged only when a call makes it complete, and as unplugged
 * when a removal makes it incomplete. Events from the wrapped bus arrive on the host's job queue,
 * and every announcement is made with the lock released.
 */
#include "transports/CombinerBus.hpp"

#include "core/LastError.hpp"
#include "transports/CombinerDevice.hpp"

#include <utility>

namespace portix {

namespace {

// A device is unsplit when its own handle's report kinds equal those of the whole device, so it
// needs no combining.
bool unsplit(const std::shared_ptr<IHardwareDevice>& device) {
    return device->report_kinds() == device->device_report_kinds();
}

} // namespace

CombinerBus::CombinerBus(const std::shared_ptr<IBusHost>& host,
                         std::shared_ptr<IHardwareBus> wrapped)
    : wrapped_bus_(std::move(wrapped)), host_(host), queued_executor_(host->job_queue(), this) {
    set_job_queue(host->job_queue());
}

CombinerBus::~CombinerBus() = default;

std::vector<std::shared_ptr<IHardwareBus>> CombinerBus::bluetooth_buses() {
    return wrapped_bus_->bluetooth_buses();
}

std::vector<std::shared_ptr<IHardwareBus>> CombinerBus::ble_buses() {
    return wrapped_bus_->ble_buses();
}

void CombinerBus::listen_to_wrapped_bus() {
    Subscriber<IIHardwareBus::PlugUnplug>::subscribe(wrapped_bus_, queued_executor_.get_executor());
}

void CombinerBus::on_subscribe(IIHardwareBus::PlugUnplug*) {
    listen_to_wrapped_bus();
}

void CombinerBus::announce_plug(const std::shared_ptr<IHardwareDevice>& device) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onPlug(device); },
        "CombinerBus::PlugUnplug::onPlug");
}

void CombinerBus::announce_unplug(const std::shared_ptr<IHardwareDevice>& device) {
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [device](IIHardwareBus::PlugUnplug* s) { s->onUnplug(device); },
        "CombinerBus::PlugUnplug::onUnplug");
}

std::vector<std::shared_ptr<IHardwareDevice>> CombinerBus::devices() {
    // Listening starts before the listing, so a plug that lands after the listing is still heard.
    listen_to_wrapped_bus();
    const auto listed = wrapped_bus_->devices();
    // An empty list with an error set means the wrapped listing failed; an empty list with Success
    // just means no devices.
    if (listed.empty() && last_error_status().code != ErrorCode::Success) {
        // The listing failed: its reason stays for the caller.
        return {};
    }

    std::vector<std::shared_ptr<IHardwareDevice>> answer;
    std::vector<std::shared_ptr<IHardwareDevice>> completed;
    {
        std::lock_guard lock(combined_mutex_);
        // Combined devices completed earlier are listed first; those still incomplete stay hidden.
        for (const auto& [id, combined] : combined_) {
            if (combined->is_complete()) {
                answer.push_back(combined);
            }
        }
        for (const auto& device : listed) {
            if (unsplit(device)) {
                answer.push_back(device);
                continue;
            }
            // A candidate is built for every split handle but kept only when its id is new;
            // otherwise the handle joins the existing combined device.
            auto candidate = std::make_shared<CombinerDevice>(shared_from_this(), device);
            std::shared_ptr<CombinerDevice> combined;
            bool was_complete = false;
            auto [at, inserted] = combined_.emplace(candidate->id(), candidate);
            if (inserted) {
                combined = candidate;
            } else {
                combined = at->second;
                // Completeness is read before the handle is added so that only a change is
                // reported; a device that was already complete was listed by the first loop and is
                // not added twice.
                was_complete = combined->is_complete();
                combined->add_member(device);
            }
            // Example: handles A and B of one device arrive. After A the entry is incomplete and
            // hidden; after B it turns complete, goes into the answer and is announced once.
            if (!was_complete && combined->is_complete()) {
                answer.push_back(combined);
                completed.push_back(combined);
            }
        }
    }
    // Announced outside the lock: a listener on the immediate executor may
    // come straight back here.
    for (const auto& device : completed) {
        announce_plug(device);
    }
    if (answer.empty()) {
        // Clears any stale error so that an empty answer tests as no devices, the way this method
        // and onPlug test a listing.
        set_last_error(ErrorCode::Success, nullptr, 0);
    }
    return answer;
}

void CombinerBus::onPlug(std::shared_ptr<IHardwareDevice> device) {
    if (!device->open()) {
        // Listed again by the next devices().
        return;
    }
    if (unsplit(device)) {
        announce_plug(device);
        return;
    }
    // A split handle is not announced itself: relisting adds it to its combined device and
    // announces that device if this handle completes it.
    const auto listed = devices();
    if (listed.empty() && last_error_status().code != ErrorCode::Success) {
        // No caller sees this failure, so it goes to the host, if the host still lives.
        if (auto host = host_.lock()) {
            host->unreported_error("CombinerBus::onPlug");
        }
    }
}

void CombinerBus::onUnplug(std::shared_ptr<IHardwareDevice> device) {
    // The handle's own unplug goes out first and unchanged, matching how an unsplit device was
    // announced.
    announce_unplug(device);
    std::vector<std::shared_ptr<IHardwareDevice>> incomplete;
    {
        std::lock_guard lock(combined_mutex_);
        for (auto it = combined_.begin(); it != combined_.end();) {
            const auto combined = it->second;
            const bool was_complete = combined->is_complete();
            // Every combined device is offered the handle. The one holding it drops and closes it,
            // and is erased from the map when no handle is left.
            if (combined->remove_member(device)) {
                it = combined_.erase(it);
            } else {
                ++it;
            }
            // Only a change from complete to incomplete is announced, so a device never seen as
            // complete is never announced as gone.
            if (was_complete && !combined->is_complete()) {
                incomplete.push_back(combined);
            }
        }
    }
    for (const auto& combined : incomplete) {
        announce_unplug(combined);
    }
}

void CombinerBus::onPowerChange(bool suspending) {
    // Power changes pass straight through to this bus's listeners.
    Producer<IIHardwareBus::PlugUnplug>::notify(
        [suspending](IIHardwareBus::PlugUnplug* s) { s->onPowerChange(suspending); },
        "CombinerBus::PlugUnplug::onPowerChange");
}

} // namespace portix
