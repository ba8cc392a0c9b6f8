// The production system bus. Alone in its file, so that a test program that
// defines make_system_bus itself links without this one.

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/manager/DeviceManager.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "Windows/manager/StandardBuses.hpp"

namespace portix {

std::shared_ptr<IHardwareBus> make_system_bus(const std::shared_ptr<DeviceManager>& manager) {
    return Win32Bus::create(manager->device_host(), manager->config_items(), with_standard_buses());
}

} // namespace portix
