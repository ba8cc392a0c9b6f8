/*
 * Lets a test choose what `portix::make_system_bus` returns. `SystemBusScope` installs a factory
 * in process-wide state and resets the call count; its destructor clears the factory. `made()`
 * reports how many times `make_system_bus` was called, including failed calls. The state is
 * guarded by one mutex, and a newer scope replaces the factory of an older one.
 */
#include "TestSystemBus.hpp"

#include "Windows/manager/DeviceManager.hpp"
#include "core/PortixException.hpp"

#include <mutex>

namespace ffbtest::manager {
namespace {

struct Installed {
    std::mutex mutex; // guards the fields below
    SystemBusFactory factory;
    int made = 0;
};

// A function-local static, created on first use, so every caller shares one `Installed`.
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

} // namespace ffbtest::manager

namespace portix {

std::shared_ptr<IHardwareBus> make_system_bus(const std::shared_ptr<DeviceManager>& manager) {
    ffbtest::manager::SystemBusFactory factory;
    {
        auto& state = ffbtest::manager::installed();
        std::lock_guard lock(state.mutex);
        // The factory is copied under the lock and called after the lock is released. Because
        // `std::mutex` is not recursive, a factory that calls `made()` or blocks must not run
        // while the lock is held.
        factory = state.factory;
        // Counted before the null check, so calls that throw also show in `made()`.
        ++state.made;
    }
    if (!factory) {
        throw PortixExceptionFailure("no system bus in this test");
    }
    return factory(manager);
}

} // namespace portix
