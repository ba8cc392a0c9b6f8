// The production system bus. Alone in its file, so that a test program that
// defines make_system_bus itself links without this one.

#include "Windows/DeviceManager.hpp"
#include "Windows/ManagerDeviceHost.hpp"
#include "Windows/Win32Bus.hpp"

namespace portix {

std::shared_ptr<IHardwareBus> make_system_bus(const std::shared_ptr<DeviceManager>& manager) {
    return Win32Bus::create(manager->device_host(), manager->config_items());
}

} // namespace portix
