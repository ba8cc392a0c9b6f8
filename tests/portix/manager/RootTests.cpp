/*
 * Tests CPortix as a root that forwards to one DeviceManager, made on first use. Reporting errors
 * or sentry events and unsubscribing do not create the manager, while reading or setting config
 * does. stop_and_shutdown releases the manager, and the next use makes a fresh one with default
 * config. After mark_process_detach, operations report ShuttingDown, through the last error or by
 * throwing PortixExceptionShuttingDown, while the existing manager stays reachable and its worker
 * keeps running. Further tests cover closing devices on shutdown, a producer that keeps its
 * manager alive, and destroying a manager while its first enumeration is still pending.
 */
#include "ManagerFixture.hpp"

#include "Windows/manager/CPortix.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"

namespace ffbtest::manager {
namespace {

using portix::ConfigItem;
using portix::CPortix;
using portix::ErrorCode;

// Reads the effective code of the recorded last-error status.
ErrorCode last_error() {
    return portix::last_error_status().effective_code();
}

class Root : public ManagerTest {
protected:
    // The root is passed as an IDeviceManager, and it forwards the subscription to its manager.
    void subscribe_arrivals(portix::IDeviceManager& root) {
        log_.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(root);
    }
};

TEST_F(Root, OperationsReachOneManagerMadeOnFirstUse) {
    CPortix root;
    portix::set_last_error(ErrorCode::WriteError, nullptr, 0);
    root.unreported_error("nobody");
    root.sentry_event(portix::IIDeviceManager::SentryEvent::Severity::Info,
                      portix::IIDeviceManager::SentryEvent::Category::General, "x", false);
    root.unsubscribe(static_cast<portix::IIDeviceManager::ArrivalRemoval*>(&log_));
    // None of the calls above made a manager.
    EXPECT_EQ(root.existing_manager(), nullptr);

    EXPECT_FALSE(root.config_value(ConfigItem::UsbDevices));
    auto manager = root.existing_manager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(root.get_manager(), manager);
    EXPECT_TRUE(root.config_set(ConfigItem::UsbDevices, true));
    EXPECT_TRUE(manager->config_value(ConfigItem::UsbDevices));
    bool value = false;
    EXPECT_TRUE(root.config_default(ConfigItem::FragmentWindow, &value));
    EXPECT_TRUE(value);
    root.set_software_id(7);
    EXPECT_EQ(manager->software_id(), 7u);
    // The system bus seam has made no bus yet. The wheel's arrival comes only after the arrival
    // subscription below.
    EXPECT_EQ(system_bus_scope_.made(), 0);

    system_bus_->set_devices({hardware("wheel")});
    subscribe_arrivals(root);
    ASSERT_TRUE(log_.wait_for(1));
    EXPECT_EQ(log_.events(), std::vector<std::string>{"+wheel"});
    EXPECT_EQ(root.devices().size(), 1u);
    root.unsubscribe(static_cast<portix::IIDeviceManager::ArrivalRemoval*>(&log_));
    // Unsubscribing through the root removes the log from the manager's own producer.
    EXPECT_EQ(static_cast<portix::Producer<portix::IIDeviceManager::ArrivalRemoval>&>(*manager)
                  .subscriber_count(),
              0u);
    root.stop_and_shutdown();
}

TEST_F(Root, AStoppedRootRefusesEveryOperationWithShuttingDown) {
    CPortix root;
    root.config_set(ConfigItem::UsbDevices, true);
    auto manager = root.existing_manager();
    root.mark_process_detach();

    EXPECT_TRUE(root.devices().empty());
    // The call returns an empty list and records ShuttingDown. The last error is reset in between,
    // so each later check shows that its own call recorded it.
    EXPECT_EQ(last_error(), ErrorCode::ShuttingDown);
    portix::set_last_error(ErrorCode::Success, nullptr, 0);
    EXPECT_FALSE(root.config_set(ConfigItem::Receivers, true));
    EXPECT_EQ(last_error(), ErrorCode::ShuttingDown);
    EXPECT_THROW(root.config_value(ConfigItem::UsbDevices), portix::PortixExceptionShuttingDown);
    EXPECT_THROW(root.add_arbalest_device({}), portix::PortixExceptionShuttingDown);
    EXPECT_THROW(get_in_time(root.devices_async()), portix::PortixExceptionShuttingDown);
    EXPECT_THROW(get_in_time(root.set_active_async(false)), portix::PortixExceptionShuttingDown);
    bool value = true;
    EXPECT_FALSE(root.config_get(ConfigItem::UsbDevices, &value));
    // config_get fails and leaves the output untouched: it was true and stays true.
    EXPECT_TRUE(value);
    portix::set_last_error(ErrorCode::Success, nullptr, 0);
    EXPECT_EQ(get_in_time(root.job_queue().async([] { return 5; }, "immediate")), 5);
    // The job still runs and returns 5, yet ShuttingDown is recorded.
    EXPECT_EQ(last_error(), ErrorCode::ShuttingDown);
    // What exists is still reached.
    EXPECT_EQ(root.existing_manager(), manager);
    root.shutdown();
}

TEST_F(Root, AfterStopAndShutdownANewManagerStartsWithTheDefaults) {
    CPortix root;
    root.stop_and_shutdown();
    // Stopping before any use leaves no manager to release.
    EXPECT_EQ(root.existing_manager(), nullptr);

    ASSERT_TRUE(root.config_set(ConfigItem::UsbDevices, true));
    std::weak_ptr<portix::DeviceManager> first = root.existing_manager();
    root.stop_and_shutdown();
    EXPECT_TRUE(eventually([&] { return first.expired(); }));
    // This read makes a fresh manager, whose UsbDevices is back to its default.
    EXPECT_FALSE(root.config_value(ConfigItem::UsbDevices));
    EXPECT_NE(root.existing_manager(), nullptr);
    root.stop_and_shutdown();
}

TEST_F(Root, ShutDownWithDevicesReleasesTheManagerAndClosesThem) {
    for (bool with_device : {false, true}) {
        SCOPED_TRACE(with_device);
        // A new log and root in each round keep the rounds apart.
        EventLog log;
        CPortix root;
        system_bus_->set_devices(with_device ? FakeHardwareBus::DeviceList{hardware("wheel")}
                                             : FakeHardwareBus::DeviceList{});
        root.config_set(ConfigItem::UsbDevices, true);
        log.subscribe_to<portix::IIDeviceManager::ArrivalRemoval>(root);
        EXPECT_EQ(root.devices().size(), with_device ? 1u : 0u);
        std::weak_ptr<portix::DeviceManager> manager = root.existing_manager();

        root.stop_and_shutdown();
        ASSERT_TRUE(eventually([&] { return manager.expired(); }));
        // The last reference may go on the manager's worker, after the wait.
        ASSERT_TRUE(eventually([&] { return log.devices().size() == (with_device ? 2u : 0u); }));
        const auto devices = log.devices();
        // The two entries are the same device's arrival and removal.
        ASSERT_EQ(devices.size(), with_device ? 2u : 0u);
        if (with_device) {
            EXPECT_TRUE(devices[0]->is_closed());
            EXPECT_EQ(log.events(), (std::vector<std::string>{"+wheel", "-wheel"}));
        }
    }
}

TEST_F(Root, TheArrivalProducerKeepsItsManager) {
    CPortix root;
    system_bus_->set_devices({hardware("wheel")});
    root.config_set(ConfigItem::UsbDevices, true);
    auto producer = root.arrival_removal_producer();
    ASSERT_NE(producer, nullptr);
    root.stop_and_shutdown();
    // The producer holds the manager past stop_and_shutdown, so a subscription made afterwards
    // still sees the wheel arrive.
    producer->subscribe(&log_, portix::safe_executor(portix::immediate_executor()));
    ASSERT_TRUE(log_.wait_for(1));
    EXPECT_EQ(log_.events(), std::vector<std::string>{"+wheel"});
    producer->unsubscribe(&log_);
}

TEST_F(Root, DestroyingTheManagerWhileItsConnectionStartsJoinsOnlyItsOwnQueue) {
    system_bus_->close_gate();
    make_manager();
    subscribe_arrivals(*manager_);
    // The gate keeps the manager's first enumeration pending, and the count shows it has started.
    ASSERT_TRUE(eventually([&] { return system_bus_->waiting_enumerations() == 1; }));
    drop_manager();
    // The last reference may have gone on the manager's worker, which is then
    // still running the destructor that takes the subscription away.
    ASSERT_TRUE(eventually([&] { return system_bus_->plug_subscribers() == 0u; }));
    // The enumeration ends after the manager: its continuations find nobody
    // and subscribe nothing again.
    system_bus_->open_gates();
    // Checked again after open_gates, so the late continuations cannot have added a subscriber.
    EXPECT_EQ(system_bus_->plug_subscribers(), 0u);
}

TEST_F(Root, AfterProcessDetachTheRootsDestructorJoinsNothing) {
    std::weak_ptr<portix::DeviceManager> weak;
    {
        CPortix root;
        system_bus_->set_devices({hardware("wheel")});
        root.config_set(ConfigItem::UsbDevices, true);
        EXPECT_EQ(root.devices().size(), 1u);
        weak = root.existing_manager();
        // After this, the root's destructor leaves the manager alive.
        root.mark_process_detach();
    }
    // Left to the end of the process, with its worker still running.
    auto manager = weak.lock();
    ASSERT_NE(manager, nullptr);
    // The manager's worker still runs jobs after the root is gone.
    EXPECT_EQ(get_in_time(manager->job_queue().async([] { return 3; }, "still running")), 3);
}

} // namespace
} // namespace ffbtest::manager
