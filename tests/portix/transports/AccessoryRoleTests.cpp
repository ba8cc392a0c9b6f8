// A protocol-level device takes the accessory-bus role only while its device
// manager lives, and tells its listeners either way.

#include "core/LastError.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/Device.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::transports {
namespace {

class RoleListener : public portix::Subscriber<portix::IIDevice::AttributeChange> {
public:
    void onBecomeAccessoryBus(std::shared_ptr<portix::IDevice>) override { add("become"); }
    void onRemoveAccessoryBus(std::shared_ptr<portix::IDevice>) override { add("remove"); }
    std::vector<std::string> heard() {
        std::lock_guard lock(mutex_);
        return heard_;
    }

private:
    void add(std::string what) {
        std::lock_guard lock(mutex_);
        heard_.push_back(std::move(what));
    }
    std::mutex mutex_; // guards heard_
    std::vector<std::string> heard_;
};

TEST(AccessoryRole, WithoutAManagerNoBusIsMadeButTheAttemptIsAnnounced) {
    auto host = std::make_shared<FakeDeviceManager>();
    auto device = portix::Device::create(host, FakeHardwareDevice::create(), false);
    device->init(nullptr);
    RoleListener listener;
    listener.subscribe(device, portix::immediate_executor());

    portix::set_last_error_code(portix::ErrorCode::Success);
    EXPECT_EQ(device->become_accessory_bus(), nullptr);
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::ShuttingDown);
    EXPECT_EQ(device->accessory_bus(), nullptr);
    // Without a bus there is no role to give up.
    device->remove_accessory_bus();
    EXPECT_EQ(listener.heard(), std::vector<std::string>{"become"});
    device->close();
}

} // namespace
} // namespace ffbtest::transports
