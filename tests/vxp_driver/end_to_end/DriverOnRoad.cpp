/*
 * Builds the driver DirectInput would hold: a WheelRegistry with PathPairing and a
 * PortixDeviceSource over root_ go into the driver thread, which is started before the driver is
 * made on it. Tests then announce interfaces through DeviceID, wait for the thread with a
 * synchronous request, and inspect the registry through a raw pointer while the thread owns it.
 */
#include "tests/vxp_driver/end_to_end/DriverOnRoad.hpp"

#include "tests/vxp_driver/end_to_end/PathPairing.hpp"
#include "vxp_driver/thread/PortixDeviceSource.hpp"

#include <stdexcept>
#include <thread>

namespace ffbtest::vxp {

DriverOnRoad::DriverOnRoad() {
    using Thread = Norv::ForceFeedback::cPortixForceFeedbackThread;
    Thread::Parts parts;
    auto registry = std::make_unique<Norv::Portix::WheelRegistry>(std::make_shared<PathPairing>());
    // Taken before ownership moves into parts; it stays valid as long as the thread keeps the
    // registry.
    registry_ = registry.get();
    parts.wheels = std::move(registry);
    parts.devices = std::make_unique<Norv::ForceFeedback::PortixDeviceSource>(root_);
    parts.request_timeout = kRequestTimeout;
    thread_ = std::make_shared<Thread>(std::move(parts));
    if (!thread_->start()) {
        throw std::runtime_error("the driver thread did not start");
    }
    // Holds a COM reference, which the destructor drops with Release.
    driver_ = new Norv::ForceFeedback::Driver(thread_);
}

DriverOnRoad::~DriverOnRoad() {
    // The driver goes first, then the thread reference, and root_ last, since the device source
    // was built over root_.
    driver_->Release();
    thread_.reset();
    root_.stop_and_shutdown();
}

HRESULT DriverOnRoad::announce(DWORD external_id, const std::wstring& path, DWORD begin) {
    DIHIDFFINITINFO init{};
    init.dwSize = sizeof init;
    init.pwszDeviceInterface = const_cast<LPWSTR>(path.c_str());
    // The external id also goes into the first field of the instance GUID.
    init.GuidInstance.Data1 = external_id;
    return driver_->DeviceID(0x0800, external_id, begin, 0, &init);
}

void DriverOnRoad::drain() {
    // Any serial will do: the answer comes once the queue before it is done.
    thread_->requestDisplayIsSupported(0);
}

bool DriverOnRoad::paired() const {
    for (const auto& wheel : registry_->wheels()) {
        if (wheel->portix_device() && wheel->direct_input()) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<portix::IDevice> DriverOnRoad::wheel_device() const {
    for (const auto& wheel : registry_->wheels()) {
        if (wheel->direct_input()) {
            if (auto device = wheel->portix_device()) {
                return device;
            }
        }
    }
    return nullptr;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    // The condition is tried before the clock, so it is checked at least once even with a zero
    // limit.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace ffbtest::vxp
