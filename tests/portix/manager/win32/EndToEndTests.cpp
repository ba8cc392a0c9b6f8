// The library root over the real HID bus and the simulated Windows system: a
// wheel on a named pipe reaches a subscriber of the root as a device.

#include "tests/portix/manager/ManagerFixture.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "Windows/manager/CPortix.hpp"
#include "Windows/manager/ManagerDeviceHost.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/PortixException.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/soak/ArrivalCounter.hpp"
#include "tests/soak/ProcessThreads.hpp"
#include "tests/winsim/FakeHidEndpoint.hpp"
#include "tests/winsim/FakeWin32System.hpp"
#include "transports/PairingBus.hpp"

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace ffbtest::manager {
namespace {

using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::FakeWin32System;
using portix::ConfigItem;
using portix::ErrorCode;

// A wheel with long reports only: one collection carries the whole device,
// so the combiner passes it through.
constexpr std::uint16_t kWheelProduct = 0x1A20;
const std::wstring kWheelPath = L"\\\\?\\HID#VID_2E4B&PID_1A20#Sim#{4d1e55b2}";
const std::string kWheelId = "\\\\?\\hid#vid_2e4b&pid_1a20#sim#{4d1e55b2}";

using ffbtest::soak::ArrivalCounter;

class EndToEnd : public ManagerTest {
protected:
    void SetUp() override {
        auto wheel = FakeHidCollection::vxp(kWheelPath, 0x2E4B, kWheelProduct);
        wheel.present = false;
        system_->add(wheel);
    }

    // However the test ended. The root only lets go of its manager, which
    // lives on while it finishes what it started (a removal waiting for a
    // write), and then announces to its subscribers: after a failed
    // assertion those are this fixture's, about to go. So the subscribers
    // leave, the root is shut down and every manager of the test is waited
    // for while the subscribers and the simulated system still live.
    void TearDown() override {
        log_.unsubscribe_from<portix::IIDeviceManager::ArrivalRemoval>(root_);
        static_cast<portix::Producer<portix::IIDeviceManager::ArrivalRemoval>&>(root_).unsubscribe(
            &counter_);
        root_.stop_and_shutdown();
        EXPECT_TRUE(eventually([&] {
            std::lock_guard lock(made_mutex_);
            return std::all_of(managers_.begin(), managers_.end(),
                               [](const auto& manager) { return manager.expired(); });
        })) << "a manager of the test is still running";
        ManagerTest::TearDown();
    }

    std::shared_ptr<FakeWin32System> system_ = std::make_shared<FakeWin32System>();
    std::mutex made_mutex_; // guards made_ and managers_
    std::vector<std::weak_ptr<portix::Win32Bus>> made_;
    std::vector<std::weak_ptr<portix::DeviceManager>> managers_;
    // The manager's system bus is the HID bus over the simulated system.
    SystemBusScope hid_bus_{[this](const std::shared_ptr<portix::DeviceManager>& manager) {
        portix::Win32Bus::Options options;
        options.make_system = [system = system_] { return system; };
        auto bus = portix::Win32Bus::create(manager->device_host(), manager->config_items(),
                                            portix::with_standard_buses(std::move(options)));
        std::lock_guard lock(made_mutex_);
        made_.push_back(bus);
        managers_.push_back(manager);
        return bus;
    }};
    ArrivalCounter counter_;
    portix::CPortix root_;

    std::weak_ptr<portix::Win32Bus> made(std::size_t index) {
        std::lock_guard lock(made_mutex_);
        return index < made_.size() ? made_[index] : std::weak_ptr<portix::Win32Bus>();
    }
};

TEST_F(EndToEnd, AWheelOnAPipeReachesASubscriberOfTheRootAndLeavesOnUnplug) {
    auto peer = std::make_shared<SimulatedVxpDevice>();
    ASSERT_TRUE(root_.config_set(ConfigItem::UsbDevices, true));
    log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(root_);
    EXPECT_TRUE(root_.devices().empty());
    auto manager = root_.existing_manager();
    ASSERT_NE(manager, nullptr);
    const auto connected = get_in_time(
        manager->job_queue().async([&] { return manager->connected_buses(); }, "buses"));
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_NE(std::dynamic_pointer_cast<portix::PairingBus>(*connected.begin()), nullptr);

    system_->plug(kWheelPath);
    ASSERT_TRUE(log_.wait_for(1));
    EXPECT_EQ(log_.events(), std::vector<std::string>{"+" + kWheelId});
    auto device = log_.device(0);
    ASSERT_NE(device, nullptr);
    present(system_->endpoint(kWheelPath), "the endpoint of the wheel")->serve(peer);
    device->set_response_timeout(5000);
    EXPECT_NE(get_in_time(device->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);
    EXPECT_EQ(device->protocol(), 3);
    EXPECT_EQ(root_.devices(), std::vector<std::shared_ptr<portix::IDevice>>{device});

    system_->unplug(kWheelPath);
    ASSERT_TRUE(log_.wait_for(2));
    EXPECT_EQ(log_.events()[1], "-" + kWheelId);
    EXPECT_TRUE(device->is_closed());
    EXPECT_TRUE(root_.devices().empty());
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    log_.unsubscribe_from<portix::IIDeviceManager::ArrivalRemoval>(root_);
    manager.reset();
    root_.stop_and_shutdown();
}

TEST_F(EndToEnd, UnplugDuringAPendingWriteEndsTheWriteAtOnce) {
    auto peer = std::make_shared<SimulatedVxpDevice>();
    ASSERT_TRUE(root_.config_set(ConfigItem::UsbDevices, true));
    log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(root_);
    root_.devices();
    system_->plug(kWheelPath);
    ASSERT_TRUE(log_.wait_for(1));
    auto device = log_.device(0);
    ASSERT_NE(device, nullptr);
    present(system_->endpoint(kWheelPath), "the endpoint of the wheel")->serve(peer);
    device->set_response_timeout(60000);

    // The wheel takes the write and never finishes it by itself.
    system_->hold_writes(1);
    auto request = device->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3);
    ASSERT_TRUE(system_->wait_for_write_waiter());
    system_->unplug(kWheelPath);
    // Far sooner than the write's own wait and the cancellation's after it
    // (10 s each): a removal that waits for them fails here, instead of
    // racing the log's usual 20 s.
    ASSERT_TRUE(log_.wait_for(2, std::chrono::seconds(5)));
    EXPECT_EQ(log_.events()[1], "-" + kWheelId);
    EXPECT_TRUE(device->is_closed());
    ErrorCode outcome = ErrorCode::Success;
    try {
        get_in_time(request);
    } catch (const portix::PortixException& e) {
        outcome = e.status().effective_code();
    }
    EXPECT_TRUE(outcome == ErrorCode::DeviceRemoved || outcome == ErrorCode::NotConnected)
        << static_cast<int>(outcome);
    // Cancelled, not left to the system.
    EXPECT_EQ(system_->held_writes(), 0);
    log_.unsubscribe_from<portix::IIDeviceManager::ArrivalRemoval>(root_);
    root_.stop_and_shutdown();
}

TEST_F(EndToEnd, HundredPlugsAndUnplugsLeaveNoThreadHandleOrDeviceBehind) {
    ASSERT_TRUE(root_.config_set(ConfigItem::UsbDevices, true));
    static_cast<portix::Producer<portix::IIDeviceManager::ArrivalRemoval>&>(root_).subscribe(
        &counter_, portix::safe_executor(portix::immediate_executor()));
    root_.devices();
    // One round first, so that the workers that stay (queues, the window) exist.
    system_->plug(kWheelPath);
    ASSERT_TRUE(eventually([&] { return counter_.arrivals() == 1; }));
    system_->unplug(kWheelPath);
    ASSERT_TRUE(eventually([&] { return counter_.removals() == 1; }));
    ASSERT_TRUE(eventually([&] { return counter_.alive() == 0; }));
    const int threads_before = ffbtest::soak::process_thread_count();
    ASSERT_GT(threads_before, 0);

    for (int cycle = 2; cycle <= 101; ++cycle) {
        system_->plug(kWheelPath);
        ASSERT_TRUE(eventually([&] { return counter_.arrivals() == cycle; })) << cycle;
        system_->unplug(kWheelPath);
        ASSERT_TRUE(eventually([&] { return counter_.removals() == cycle; })) << cycle;
    }
    EXPECT_TRUE(eventually([&] { return counter_.alive() == 0; })) << counter_.alive();
    EXPECT_TRUE(eventually([&] { return ffbtest::soak::process_thread_count() <= threads_before; }))
        << ffbtest::soak::process_thread_count() << " threads, " << threads_before << " before";
    // Every handle the system handed out (pipes, events of reads and writes)
    // was closed again.
    EXPECT_TRUE(eventually([&] { return system_->handles_open() == 0; }))
        << system_->handles_open() << " handles open";
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    static_cast<portix::Producer<portix::IIDeviceManager::ArrivalRemoval>&>(root_).unsubscribe(
        &counter_);
    root_.stop_and_shutdown();
}

TEST_F(EndToEnd, ARebuildWhileTheWindowThreadAnnouncesAWheelEndsTheOldBusOnThatThread) {
    ASSERT_TRUE(root_.config_set(ConfigItem::UsbDevices, true));
    log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(root_);
    EXPECT_TRUE(root_.devices().empty());
    const auto old_bus = made(0);
    ASSERT_FALSE(old_bus.expired());
    const int registrations = system_->interface_registrations();

    // The window thread stops while it classifies the arriving wheel, and an
    // option that rebuilds the buses lets go of the bus meanwhile.
    system_->hold_next_parent_query();
    BoundedThread plugger([&] { system_->plug(kWheelPath); }, "the plugging thread");
    const bool held = system_->wait_for_held_parent_query();
    const bool rebuilt = held && root_.config_set(ConfigItem::LongReports, true);
    // The manager has let go of the old bus; the paused window thread still holds it.
    const bool replaced = !made(1).expired() && !old_bus.expired();
    system_->release_parent_query();
    plugger.join();
    ASSERT_TRUE(held);
    ASSERT_TRUE(rebuilt);
    EXPECT_TRUE(replaced);

    // The old bus ended on its window thread and gave its notifications
    // back; the new bus has the wheel, announced once.
    EXPECT_TRUE(old_bus.expired());
    EXPECT_EQ(system_->interface_registrations(), registrations);
    ASSERT_TRUE(log_.wait_for(1));
    EXPECT_EQ(root_.devices().size(), 1u);
    const auto events = log_.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0][0], '+');
    log_.unsubscribe_from<portix::IIDeviceManager::ArrivalRemoval>(root_);
    root_.stop_and_shutdown();
}

} // namespace
} // namespace ffbtest::manager
