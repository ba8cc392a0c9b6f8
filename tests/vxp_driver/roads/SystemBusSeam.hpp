// The system bus of the programs that play the driver on a simulated wheel:
// portix::make_system_bus is defined in SystemBusSeam.cpp, so the library's
// own (the Windows HID bus) is not linked in. Compile that file into the
// program itself; in a static library the linker could pick the library's.
// The bus the manager gets is the one installed while a SystemBusScope lives.
#pragma once

#include "device/IHardwareBus.hpp"

#include <functional>
#include <memory>

namespace portix {
class DeviceManager;
} // namespace portix

namespace ffbtest::vxp {

using SystemBusFactory = std::function<std::shared_ptr<portix::IHardwareBus>(
    const std::shared_ptr<portix::DeviceManager>& manager)>;

class SystemBusScope {
public:
    explicit SystemBusScope(SystemBusFactory factory);
    SystemBusScope(const SystemBusScope&) = delete;
    SystemBusScope& operator=(const SystemBusScope&) = delete;
    ~SystemBusScope();
};

} // namespace ffbtest::vxp
