#pragma once

#include "Windows/manager/Configuration.hpp"
#include "device/StandardDeviceHost.hpp"

#include <functional>
#include <memory>
#include <string>

namespace portix {

class DeviceManager;

// The device manager as its devices and the HID bus see it. Devices hold their
// host for their whole life, so the host holds the manager weakly: a device
// handed to an application must not keep the manager, its queue and its buses
// alive. Options are read from the manager's table, which the host shares.
class ManagerDeviceHost : public StandardDeviceHost {
public:
    ManagerDeviceHost(std::weak_ptr<DeviceManager> manager,
                      std::shared_ptr<Configuration> configuration, executor queue,
                      std::function<std::shared_ptr<ITimer>(int id)> make_timer);

    int software_id() override;
    bool active() override;
    bool config_value(ConfigItem item) override;
    void sentry_event(int severity, int category, std::string text, bool flagged) override;
    std::shared_ptr<ITimer> create_timer(int id) override;
    std::shared_ptr<IAccessoryBus>
    make_accessory_bus(const std::shared_ptr<IDeviceManager>& manager,
                       const std::shared_ptr<IDevice>& device) override;

    // Tells the devices of a change of the manager's active flag.
    void publish_active(bool active);

private:
    const std::weak_ptr<DeviceManager> manager_;
    const std::shared_ptr<Configuration> configuration_;
    const std::function<std::shared_ptr<ITimer>(int id)> make_timer_;
};

} // namespace portix
