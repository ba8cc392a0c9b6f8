/*
 * Implements the device host by forwarding to a weakly held manager, a shared configuration and a
 * timer factory supplied by the creator. Calls that need the manager degrade once it is gone:
 * software_id gives 0, active gives false and sentry events are dropped. Timers come from the
 * supplied factory, accessory buses from AccessoryBus::create, and publish_active notifies the
 * ActiveChanged subscribers.
 */
#include "Windows/manager/ManagerDeviceHost.hpp"

#include "Windows/manager/DeviceManager.hpp"
#include "transports/AccessoryBus.hpp"

namespace portix {

ManagerDeviceHost::ManagerDeviceHost(std::weak_ptr<DeviceManager> manager,
                                     std::shared_ptr<Configuration> configuration, executor queue,
                                     std::function<std::shared_ptr<ITimer>(int id)> make_timer)
    : manager_(std::move(manager)), configuration_(std::move(configuration)),
      make_timer_(std::move(make_timer)) {
    // The queue becomes the base host's job queue.
    set_job_queue(std::move(queue));
}

int ManagerDeviceHost::software_id() {
    auto manager = manager_.lock();
    return manager ? static_cast<int>(manager->software_id()) : 0;
}

bool ManagerDeviceHost::active() {
    auto manager = manager_.lock();
    return manager && manager->active();
}

bool ManagerDeviceHost::config_value(ConfigItem item) {
    // configuration_ is used without a check, so the constructor must receive a non-null
    // configuration.
    return configuration_->get(item);
}

void ManagerDeviceHost::sentry_event(int severity, int category, std::string text, bool flagged) {
    if (auto manager = manager_.lock()) {
        // The integers are cast straight to the manager's enums, so callers must pass values of
        // those enums.
        manager->sentry_event(static_cast<IIDeviceManager::SentryEvent::Severity>(severity),
                              static_cast<IIDeviceManager::SentryEvent::Category>(category),
                              std::move(text), flagged);
    }
}

std::shared_ptr<ITimer> ManagerDeviceHost::create_timer(int id) {
    // The factory is called without a check and must be set.
    return make_timer_(id);
}

std::shared_ptr<IAccessoryBus>
ManagerDeviceHost::make_accessory_bus(const std::shared_ptr<IDeviceManager>& manager,
                                      const std::shared_ptr<IDevice>& device) {
    return AccessoryBus::create(manager, device);
}

void ManagerDeviceHost::publish_active(bool active) {
    Producer<IIDeviceHost::ActiveChanged>::notify(
        [active](IIDeviceHost::ActiveChanged* subscriber) { subscriber->onActiveChanged(active); },
        "DeviceManager::ActiveChanged::onActiveChanged");
}

} // namespace portix
