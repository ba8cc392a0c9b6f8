#include "tests/vxp_driver/roads/SystemBusSeam.hpp"

#include "Windows/manager/DeviceManager.hpp"
#include "core/PortixException.hpp"

#include <mutex>

namespace ffbtest::vxp {
namespace {

// The manager asks for its bus on its own thread, at a time of its choosing.
struct Installed {
    std::mutex mutex; // guards factory
    SystemBusFactory factory;
};

Installed& installed() {
    static Installed state;
    return state;
}

} // namespace

SystemBusScope::SystemBusScope(SystemBusFactory factory) {
    std::lock_guard lock(installed().mutex);
    installed().factory = std::move(factory);
}

SystemBusScope::~SystemBusScope() {
    std::lock_guard lock(installed().mutex);
    installed().factory = nullptr;
}

} // namespace ffbtest::vxp

namespace portix {

std::shared_ptr<IHardwareBus> make_system_bus(const std::shared_ptr<DeviceManager>& manager) {
    ffbtest::vxp::SystemBusFactory factory;
    {
        auto& state = ffbtest::vxp::installed();
        std::lock_guard lock(state.mutex);
        factory = state.factory;
    }
    if (!factory) {
        throw PortixExceptionFailure("no system bus installed");
    }
    return factory(manager);
}

} // namespace portix
