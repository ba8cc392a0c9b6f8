// A plugged wireless receiver becomes a receiver bus: its paired devices come
// and go behind it, and leave with it.

#include "ManagerFixture.hpp"

#include "device/Device.hpp"
#include "device/interfaces/IReceiver.hpp"
#include "receiver/MeshlinkBus.hpp"
#include "tests/portix/receiver/BusFixture.hpp"
#include "tests/sim/SimulatedReceiver.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::manager {
namespace {

using portix::ConfigItem;

// The connection events of one protocol-level device, as "+" and "-".
class ConnectLog : public portix::IIDevice::Connect {
public:
    // Both callbacks ignore their arguments, so a reconnect shows only as another "+". Deliveries
    // and the test's polling can run on different threads; add and events() therefore both take
    // the mutex, and events() hands out a copy.
    void onConnect(std::shared_ptr<portix::IDevice>, bool) override { add("+"); }
    void onDisconnect(std::shared_ptr<portix::IDevice>) override { add("-"); }
    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    std::mutex mutex_; // guards events_
    std::vector<std::string> events_;
};

// SetUp turns ConfigItem::Receivers on before start(false). start then leaves UsbDevices
// untouched, subscribes the log and calls devices() to start the buses, so the receiver option is
// already in effect when the buses start.
class Receivers : public ManagerTest {
protected:
    void SetUp() override {
        make_manager();
        ASSERT_TRUE(manager_->config_set(ConfigItem::Receivers, true));
        start(false);
    }

    // A receiver with `slots` pairing slots, plugged as "rcv" on the system bus.
    std::shared_ptr<SimulatedTransport> plug_receiver(std::uint16_t product_id = 0xAB01,
                                                      int slots = 6) {
        // The second argument is true only for the default product 0xAB01, so a receiver plugged
        // with another product id, such as 0xAB20 in the retry test, is built with it false.
        receiver_ = std::make_shared<SimulatedReceiver>(slots, product_id == 0xAB01);
        SimulatedTransport::Options o;
        o.id = "rcv";
        o.product_id = product_id;
        o.bus = system_bus_;
        // Returns the transport without plugging it. Tests add paired devices first and call
        // system_bus_->plug afterwards, so those devices are already paired when the receiver
        // arrives.
        return SimulatedTransport::create(receiver_, o);
    }

    // Each call makes a new SimulatedVxpDevice, so two slots never share one simulated device.
    static SimulatedReceiver::PairedDevice paired(std::uint16_t product_id) {
        SimulatedReceiver::PairedDevice device;
        device.product_id = product_id;
        device.device = std::make_shared<SimulatedVxpDevice>();
        return device;
    }

    std::shared_ptr<SimulatedReceiver> receiver_;

    // Searches every device the log recorded, removals included, and returns the first one with
    // this id. That is the device from its arrival, or nullptr if it never arrived.
    std::shared_ptr<portix::IDevice> announced(const std::string& id) {
        for (const auto& device : log_.devices()) {
            if (device->hardware_id() == id) {
                return device;
            }
        }
        return nullptr;
    }
};

TEST_F(Receivers, PairedDevicesArriveBehindTheReceiverComeAndGoAndLeaveWithIt) {
    auto hardware = plug_receiver();
    receiver_->add_paired_device(0, paired(0x2001));
    receiver_->add_paired_device(1, paired(0x2002));
    system_bus_->plug(hardware);
    // The receiver is announced before the devices behind it, and they take the ids "rcv:<slot>".
    ASSERT_TRUE(log_.wait_for(3));
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"+rcv", "+rcv:0", "+rcv:1"}));

    auto rcv = announced("rcv");
    auto first = announced("rcv:0");
    auto second = announced("rcv:1");
    ASSERT_TRUE(rcv && first && second);
    EXPECT_TRUE(rcv->is_receiver_kind0());
    for (const auto& device : {first, second}) {
        // Discovery completes through the receiver.
        EXPECT_NE(get_in_time(device->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
                  nullptr);
        EXPECT_EQ(device->receiver(), rcv->as_receiver());
        EXPECT_TRUE(device->behind_receiver_kind0());
    }
    // devices_on_bus counts only the two paired devices, not the receiver itself.
    EXPECT_EQ(manager_->devices_on_bus(rcv).size(), 2u);
    EXPECT_EQ(present(rcv->as_receiver(), "the receiver role")->paired_devices().size(), 2u);

    // The first device loses its link and comes back.
    ConnectLog connects;
    // Subscribes directly to the device's own connection producer, since losing the link raises no
    // manager event.
    static_cast<portix::Producer<portix::IIDevice::Connect>&>(*first).subscribe(
        &connects, portix::safe_executor(portix::immediate_executor()));
    receiver_->disconnect(0);
    ASSERT_TRUE(eventually([&] { return connects.events() == std::vector<std::string>{"-"}; }));
    receiver_->connect(0);
    ASSERT_TRUE(eventually([&] { return connects.events().size() >= 2; }));
    EXPECT_EQ(connects.events()[1], "+");
    // After the link drops and comes back, the device is still on the bus and the manager log is
    // unchanged.
    EXPECT_EQ(manager_->devices_on_bus(rcv).size(), 2u);
    // Unsubscribes before the local ConnectLog goes out of scope, since the device outlives it.
    static_cast<portix::Producer<portix::IIDevice::Connect>&>(*first).unsubscribe(&connects);

    // The second is unpaired.
    receiver_->unpair(1);
    // Unpairing slot 1 is the fourth manager event, and it closes that device object.
    ASSERT_TRUE(log_.wait_for(4));
    EXPECT_EQ(log_.events().back(), "-rcv:1");
    EXPECT_TRUE(second->is_closed());

    // The receiver leaves: the devices behind it first, then the receiver.
    system_bus_->unplug(hardware);
    // Only rcv:0 is still behind the receiver, so unplugging adds "-rcv:0" and then "-rcv" after
    // the earlier "-rcv:1".
    ASSERT_TRUE(log_.wait_for(6));
    EXPECT_EQ(log_.events(),
              (std::vector<std::string>{"+rcv", "+rcv:0", "+rcv:1", "-rcv:1", "-rcv:0", "-rcv"}));
    EXPECT_TRUE(first->is_closed());
    EXPECT_TRUE(rcv->is_closed());
    EXPECT_TRUE(manager_->devices().empty());
}

TEST_F(Receivers, AFailedEnumerationIsRetriedOnTheManagersTimer) {
    // A receiver with a single slot, built with the second argument false because 0xAB20 is not
    // 0xAB01.
    auto hardware = plug_receiver(0xAB20, 1);
    receiver_->add_paired_device(0, paired(0x2001));
    // The receiver refuses register 0x00 until it is ready.
    receiver_->inject_register_error(0x81, 0x00, 0x07, 1000);
    // The receiver arrives, but listing its paired devices fails on the injected register fault,
    // and the manager makes a retry timer.
    system_bus_->plug(hardware);
    ASSERT_TRUE(log_.wait_for(1));
    ASSERT_TRUE(eventually([&] { return retry_timer() != nullptr; }));
    // An empty job on the manager's queue gives earlier work its turn, so a late "+rcv:0" would
    // show up in the check below.
    on_queue([] {});
    EXPECT_EQ(log_.events(), std::vector<std::string>{"+rcv"});

    receiver_->clear_register_faults();
    // With the faults cleared, the pass run by firing the timer lists slot 0 and announces rcv:0.
    present(retry_timer(), "the retry timer")->fire();
    ASSERT_TRUE(log_.wait_for(2));
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"+rcv", "+rcv:0"}));
}

TEST_F(Receivers, ANewDevicePairedWithAPassKeyArrivesBehindTheReceiver) {
    auto hardware = plug_receiver();
    receiver_->add_paired_device(0, paired(0x2001));
    system_bus_->plug(hardware);
    ASSERT_TRUE(log_.wait_for(2));
    // The receiver's device object is the receiver bus itself, so the test can subscribe to its
    // own events.
    auto bus = std::dynamic_pointer_cast<portix::MeshlinkBus>(announced("rcv"));
    ASSERT_TRUE(bus);
    receiver::BusLog events;
    events.subscribe_all(*bus);

    SimulatedReceiver::Advertisement pedals;
    pedals.address = {0xC0, 0xFF, 0xEE, 0x01, 0x02, 0x03};
    pedals.paired = paired(0x1A04);
    receiver_->advertise(pedals);
    // The advertisement is raised on the bus, not through the manager log.
    ASSERT_TRUE(events.wait_for(1));
    EXPECT_EQ(events.events()[0], "advertise c0:ff:ee:01:02:03 1a04 Wireless Pedals");

    // Pairing only starts the exchange. The passkey request arrives later as the second bus event.
    ASSERT_TRUE(bus->ble_arc_pair("c0:ff:ee:01:02:03", 0, 0));
    ASSERT_TRUE(events.wait_for(2));
    EXPECT_EQ(events.events()[1], "passkey c0:ff:ee:01:02:03 313233343536");
    ASSERT_TRUE(receiver_->enter_pass_key({'1', '2', '3', '4', '5', '6'}));
    ASSERT_TRUE(log_.wait_for(3));
    // The new device takes the next id, rcv:1, because slot 0 is in use.
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"+rcv", "+rcv:0", "+rcv:1"}));
    ASSERT_TRUE(events.wait_for(4));
    // The bus reports the finished pairing before its own "+rcv:1".
    EXPECT_EQ(events.events()[2], "pairing c0:ff:ee:01:02:03 2 2 0");
    EXPECT_EQ(events.events()[3], "+rcv:1");

    auto pedal_device = announced("rcv:1");
    ASSERT_TRUE(pedal_device);
    EXPECT_EQ(pedal_device->product_id(), 0x1A04);
    EXPECT_NE(get_in_time(pedal_device->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);
    // Unsubscribes before the local BusLog is destroyed.
    events.unsubscribe_all(*bus);
}

TEST_F(Receivers, WithoutOption6AReceiverIsAnOrdinaryDevice) {
    // SetUp enabled Receivers. Turning it off and UsbDevices on lets the receiver arrive as a
    // plain USB device.
    ASSERT_TRUE(manager_->config_set(ConfigItem::Receivers, false));
    ASSERT_TRUE(manager_->config_set(ConfigItem::UsbDevices, true));
    auto hardware = plug_receiver();
    receiver_->add_paired_device(0, paired(0x2001));
    system_bus_->plug(hardware);
    // Waits for any arrival, then drains the queue, so a paired device announced late would still
    // fail the check.
    ASSERT_TRUE(eventually([&] { return !log_.events("+").empty(); }));
    on_queue([] {});
    EXPECT_EQ(log_.events("+"), std::vector<std::string>{"+rcv"});
    EXPECT_FALSE(present(announced("rcv"), "the device rcv")->is_receiver());
    // No register frames reached the simulated receiver, so the manager never queried its
    // pairings.
    EXPECT_TRUE(receiver_->register_frames().empty());
}

} // namespace
} // namespace ffbtest::manager
