// The system bus of a test program: portix::make_system_bus is defined in
// SystemBusSeam.cpp, so the library's own (the Windows HID bus) is not linked
// in. The program links the object library ffb_test_system_bus_seam, which
// puts that file into the program itself; from a static library the linker
// could pick the library's. A test installs the bus factory it needs for as
// long as a SystemBusScope lives; without one the manager's start-up fails.
#pragma once

#include "device/interfaces/IHardwareBus.hpp"

#include <functional>
#include <memory>

namespace portix {
class DeviceManager;
} // namespace portix

namespace ffbtest {

using SystemBusFactory = std::function<std::shared_ptr<portix::IHardwareBus>(
    const std::shared_ptr<portix::DeviceManager>& manager)>;

class SystemBusScope {
public:
    explicit SystemBusScope(SystemBusFactory factory);
    SystemBusScope(const SystemBusScope&) = delete;
    SystemBusScope& operator=(const SystemBusScope&) = delete;
    ~SystemBusScope();

    // How many system buses the manager asked for while the scope lived.
    int made() const;
};

} // namespace ffbtest
