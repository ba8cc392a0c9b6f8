#include "tests/common/SystemBusSeam.hpp"

#include "Windows/manager/DeviceManager.hpp"
#include "core/PortixException.hpp"

#include <mutex>

namespace ffbtest {
namespace {

// The manager asks for its bus on its own thread, at a time of its choosing.
struct Installed {
    std::mutex mutex; // guards the fields below
    SystemBusFactory factory;
    int made = 0;
};

Installed& installed() {
    static Installed state;
    return state;
}

} // namespace

SystemBusScope::SystemBusScope(SystemBusFactory factory) {
    std::lock_guard lock(installed().mutex);
    installed().factory = std::move(factory);
    installed().made = 0;
}

SystemBusScope::~SystemBusScope() {
    std::lock_guard lock(installed().mutex);
    installed().factory = nullptr;
}

int SystemBusScope::made() const {
    std::lock_guard lock(installed().mutex);
    return installed().made;
}

} // namespace ffbtest

namespace portix {

std::shared_ptr<IHardwareBus> make_system_bus(const std::shared_ptr<DeviceManager>& manager) {
    ffbtest::SystemBusFactory factory;
    {
        auto& state = ffbtest::installed();
        std::lock_guard lock(state.mutex);
        factory = state.factory;
        ++state.made;
    }
    if (!factory) {
        throw PortixExceptionFailure("no system bus installed");
    }
    return factory(manager);
}

} // namespace portix
