/*
 * Checks PairingDevice on its own, built by make_device from a HID handle (or none), a path, an
 * optional stack device, a radio and a code. Without a stack device the handle is the device, and
 * everything passes straight through. With one, the stack's connect and disconnect events, handled
 * on the host queue, decide when the handle is opened, closed and written to. Further tests cover
 * the second interface, name lookup, transport reporting, pairing checks, and a writer thread
 * racing handle changes.
 */
#include "tests/common/BoundedThread.hpp"
#include "tests/portix/transports/EventRecorder.hpp"
#include "tests/portix/transports/PairingHarness.hpp"

#include "core/PortixException.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

namespace ffbtest::transports {
namespace {

using portix::DeviceInterface;
using portix::ErrorCode;

// The same classic wheel path as in the bus tests.
const std::string bt_path = "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_pid&1a01#a";

// Turns a write into its outcome: Success when it finishes in time, or the exception's status code
// when it throws a PortixException. Other exceptions still escape.
ErrorCode write_outcome(const std::shared_ptr<portix::IHardwareDevice>& device, Bytes report) {
    try {
        get_in_time(device->write_async(std::move(report), false, DeviceInterface::Primary));
        return ErrorCode::Success;
    } catch (const portix::PortixException& e) {
        return e.status().code;
    }
}

struct PairingDeviceFixture : ::testing::Test, PairingWorld {
    // Every device is made against a built bus, which the first test compares with paired->bus().
    void SetUp() override { make_bus(); }

    // A classic Bluetooth device reachable through radio A.
    std::shared_ptr<FakeBluetoothDevice> classic() {
        bluetooth->add_radio(radio_a);
        settle();
        return pair(bt_path, {.id = "0011:22:AABBCC", .transport = 2, .name = "Wheel BT"});
    }
    // Connect events are handled on the queue, so settle() waits until the device has acted on
    // this one.
    void connect(const std::shared_ptr<FakeBluetoothDevice>& bt) {
        bt->raise_connect(radio_a);
        settle();
    }
};

TEST_F(PairingDeviceFixture, AUsbDevicePassesEverythingThrough) {
    auto wheel = FakeHardwareDevice::create({.id = "usb-wheel",
                                             .product_id = 0x1A01,
                                             .name = "Wheel",
                                             .protocol_family = 2,
                                             .report_lengths = {{1, 19}, {2, 63}}});
    // No stack device, so connection and presence follow the hardware handle alone.
    auto paired = make_device(wheel, "usb-wheel", nullptr, "unknown", 0);
    EventRecorder events;
    events.listen_all(paired);

    EXPECT_TRUE(paired->is_connected());
    // Opening passes through as one open of the handle.
    EXPECT_TRUE(paired->open());
    EXPECT_EQ(wheel->open_count(), 1);
    // The blocking flag and channel reach the handle unchanged, and a failing hardware write
    // surfaces as the exception's code.
    get_in_time(paired->write_async({0x11, 0xFF, 0x0A}, true, DeviceInterface::Secondary));
    const auto written = wheel->written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].report, (Bytes{0x11, 0xFF, 0x0A}));
    EXPECT_TRUE(written[0].blocking);
    EXPECT_EQ(written[0].channel, DeviceInterface::Secondary);
    wheel->fail_write(1, ErrorCode::Failure);
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::Failure);

    wheel->raise_read({0x12, 0x01, 0x02}, 7, 3, DeviceInterface::Secondary);
    // For a write event the recorder keeps the error code in length and the last argument in
    // value, as the checks below show.
    wheel->raise_write({0x11, 0x01}, ErrorCode::Failure, 5);
    wheel->raise_traffic_read({0x11, 0x02}, ErrorCode::Success, 0);
    wheel->raise_access_denied();
    wheel->raise_fast_disconnect();
    wheel->raise_disconnect();
    wheel->raise_connect();
    const auto heard = events.events();
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"read", "write", "traffic", "fast",
                                                        "disconnect", "connect"}));
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_EQ(heard[0].report, (Bytes{0x12, 0x01, 0x02}));
    EXPECT_EQ(heard[0].value, 7u);
    EXPECT_EQ(heard[0].length, 3u);
    EXPECT_EQ(heard[0].channel, DeviceInterface::Secondary);
    EXPECT_EQ(heard[1].report, (Bytes{0x11, 0x01}));
    EXPECT_EQ(heard[1].value, 5u);
    EXPECT_EQ(heard[1].length, static_cast<unsigned>(ErrorCode::Failure));
    EXPECT_EQ(heard[4].device, paired) << "the paired device speaks for its hardware";
    EXPECT_EQ(heard[5].device, paired);

    EXPECT_EQ(paired->id(), "usb-wheel");
    EXPECT_EQ(paired->product_id(), 0x1A01);
    EXPECT_EQ(paired->name(), "Wheel");
    EXPECT_EQ(paired->paths(), std::vector<std::string>{"usb-wheel"});
    // A USB device reports connection type 0 and device index 0.
    EXPECT_EQ(paired->connection_type(), 0);
    EXPECT_EQ(paired->device_index(), 0);
    EXPECT_EQ(paired->protocol_family(), 2);
    EXPECT_EQ(paired->report_lengths(), (std::map<int, int>{{1, 19}, {2, 63}}));
    EXPECT_EQ(paired->bus().lock(), bus);
    EXPECT_TRUE(paired->is_present());

    // is_connected reads the handle each time, so the change shows at once.
    wheel->set_connected(false);
    EXPECT_FALSE(paired->is_connected());
    paired->close();
    EXPECT_EQ(wheel->close_count(), 1);
}

TEST_F(PairingDeviceFixture, RaisesItsEventsAsNamedJobs) {
    struct Listener : portix::Subscriber<portix::IIHardwareDevice::Read>,
                      portix::Subscriber<portix::IIHardwareDevice::Write>,
                      portix::Subscriber<portix::IIHardwareDevice::Connect>,
                      portix::Subscriber<portix::IIHardwareDevice::FastDisconnect> {};
    auto wheel = PairingWorld::hid("usb-wheel");
    auto paired = make_device(wheel, "usb-wheel", nullptr, "unknown", 0);
    auto naming = std::make_shared<NamingExecutor>();
    const portix::executor named(naming);
    Listener listener;
    listener.portix::Subscriber<portix::IIHardwareDevice::Read>::subscribe(paired, named);
    listener.portix::Subscriber<portix::IIHardwareDevice::Write>::subscribe(paired, named);
    listener.portix::Subscriber<portix::IIHardwareDevice::Connect>::subscribe(paired, named);
    listener.portix::Subscriber<portix::IIHardwareDevice::FastDisconnect>::subscribe(paired, named);

    wheel->raise_read({0x01});
    wheel->raise_write({0x02}, ErrorCode::Success);
    wheel->raise_traffic_read({0x03}, ErrorCode::Success);
    wheel->raise_connect();
    wheel->raise_disconnect();
    wheel->raise_fast_disconnect();
    // Read and write jobs carry the PairingDevice name, while connect, disconnect and
    // fast-disconnect jobs carry PairingBus. Traffic reads arrive through the Write subscription,
    // and disconnects through the Connect one.
    EXPECT_EQ(
        naming->names(),
        (std::vector<std::string>{
            "PairingDevice::Read::onRead", "PairingDevice::Write::onWrite",
            "PairingDevice::Write::onTrafficRead", "PairingBus::Connect::onConnect",
            "PairingBus::Connect::onDisconnect", "PairingBus::FastDisconnect::onFastDisconnect"}));
}

TEST_F(PairingDeviceFixture, ARememberedDeviceWithoutItsHidHandleWaits) {
    auto bt = classic();
    bt->set_connected(true, radio_a);
    // No handle: the device is built from the path and the stack device alone.
    auto paired = make_device(nullptr, bt_path, bt, radio_a, 0);

    EXPECT_FALSE(paired->is_connected()) << "connected stack, but no HID handle yet";
    EXPECT_TRUE(paired->open());
    EXPECT_EQ(paired->paths(), std::vector<std::string>{bt_path});
    // Without a handle the device answers fixed values: report length 19 for report 1, and
    // protocol family 1.
    EXPECT_EQ(paired->report_lengths(), (std::map<int, int>{{1, 19}}));
    EXPECT_EQ(paired->protocol_family(), 1);
    EXPECT_FALSE(paired->hardware_reset());
    EXPECT_FALSE(paired->is_present());
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::NotConnected);
    EXPECT_EQ(paired->connection_type(), 2) << "the Bluetooth device's transport";
}

TEST_F(PairingDeviceFixture, TheBluetoothStackConnectsAndDisconnectsIt) {
    auto bt = classic();
    auto hid = PairingWorld::hid(bt_path, 2);
    auto second = PairingWorld::hid("second", 2);
    auto paired = make_device(hid, bt_path, bt, "unknown", 2);
    // The second interface joins before the stack connects, and it is opened together with the
    // primary.
    paired->attach_second_device(second);
    EventRecorder events;
    events.listen_all(paired);
    EXPECT_FALSE(paired->is_connected());
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::NotConnected);
    EXPECT_TRUE(paired->open()) << "opened only once the Bluetooth side connects";
    EXPECT_EQ(hid->open_count(), 0);

    connect(bt);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"connect"});
    EXPECT_EQ(hid->open_count(), 1) << "reads are listened to: the handle is opened";
    EXPECT_EQ(second->open_count(), 1);
    EXPECT_EQ(paired->radio(), radio_a);
    EXPECT_TRUE(paired->is_connected());
    EXPECT_EQ(write_outcome(paired, {0x11, 0x22}), ErrorCode::Success);
    EXPECT_EQ(hid->written_reports(), (std::vector<Bytes>{{0x11, 0x22}}));

    // A stack disconnect raises a fast disconnect before the disconnect, and it closes both
    // handles.
    bt->raise_disconnect();
    settle();
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"connect", "fast", "disconnect"}));
    EXPECT_EQ(hid->close_count(), 1);
    EXPECT_EQ(second->close_count(), 1);
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::NotConnected);
}

TEST_F(PairingDeviceFixture, AListenerHearsTheStateTheStackReportsAlready) {
    auto bt = classic();
    bt->set_connected(true, radio_a);
    auto hid = PairingWorld::hid(bt_path, 2);
    auto paired = make_device(hid, bt_path, bt, "unknown", 2);
    EXPECT_EQ(paired->radio(), radio_a) << "resolved at creation";
    EventRecorder events;
    // Subscribing after the stack already reports a connection replays a connect to the new
    // listener.
    events.listen_connects(paired);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"connect"});
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::Success);
}

TEST_F(PairingDeviceFixture, AHidHandleArrivingWhileConnectedConnectsAtOnce) {
    auto bt = classic();
    auto paired = make_device(nullptr, bt_path, bt, radio_a, 0);
    connect(bt);
    EventRecorder events;
    events.listen_all(paired);
    EXPECT_TRUE(events.kinds().empty()) << "nothing to connect without a handle";

    auto hid = PairingWorld::hid(bt_path, 2);
    auto other = PairingWorld::hid(bt_path, 2);
    // Only the first handle is taken; setting another while one is held is ignored.
    paired->set_primary_device(hid);
    paired->set_primary_device(other);
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"connect"});
    EXPECT_TRUE(paired->is_connected());
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::Success);
    EXPECT_EQ(hid->written().size(), 1u) << "the first handle stays";
    EXPECT_TRUE(other->written().empty());

    // Clearing the handle disconnects a stack-connected device.
    paired->clear_primary_device();
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"connect", "disconnect"}));
    EXPECT_FALSE(paired->is_connected());
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::NotConnected);
}

TEST_F(PairingDeviceFixture, AReplacedHidHandleSpeaksNoMore) {
    auto bt = classic();
    auto first = PairingWorld::hid(bt_path, 2);
    auto paired = make_device(first, bt_path, bt, radio_a, 0);
    connect(bt);
    EventRecorder events;
    events.listen_all(paired);

    // Clearing and then setting again gives a disconnect, then a connect for the new handle.
    paired->clear_primary_device();
    auto next = PairingWorld::hid(bt_path, 2);
    paired->set_primary_device(next);
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"disconnect", "connect"}));

    // The old handle winding down must not disconnect its successor.
    first->raise_read({0x01});
    first->raise_fast_disconnect();
    first->raise_disconnect();
    first->raise_write({0x02}, ErrorCode::Failure);
    next->raise_read({0x03});
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"disconnect", "connect", "read"}));
    EXPECT_EQ(events.reads(), std::vector<Bytes>{{0x03}});
    // The old handle has lost every read and connect subscription, so its late events are dropped.
    EXPECT_EQ(first->read_subscribers(), 0u);
    EXPECT_EQ(first->connect_subscribers(), 0u);
}

TEST_F(PairingDeviceFixture, TheSecondInterfaceIsReadUntilDetached) {
    bluetooth->add_radio(radio_a);
    auto bt = pair(bt_path, {.id = "0011:22:AABBCD", .transport = 3});
    bt->set_connected(true, radio_a);
    auto gatt = PairingWorld::hid(bt_path, 4);
    auto second = PairingWorld::hid("hid-side", 3);
    auto paired = make_device(gatt, bt_path, bt, radio_a, 4);
    EventRecorder events;
    events.listen_reads(paired);
    EXPECT_TRUE(paired->is_connected());
    EXPECT_TRUE(paired->open());

    paired->attach_second_device(second);
    EXPECT_EQ(second->open_count(), 1) << "joins an opened device opened";
    second->raise_read({0x20});
    gatt->raise_read({0x10});

    // Detaching a handle other than the joined one returns null and keeps the joined one. Passing
    // nullptr detaches whatever is joined, closes it and returns it, and a second try returns
    // null.
    EXPECT_EQ(paired->detach_second_device(PairingWorld::hid("another", 3)), nullptr);
    EXPECT_EQ(paired->detach_second_device(nullptr), second);
    EXPECT_EQ(second->close_count(), 1);
    // It may join another paired device now: its reads are not this one's.
    second->raise_read({0x21});
    // Only the reads from before the detach were heard, in the order raised.
    EXPECT_EQ(events.reads(), (std::vector<Bytes>{{0x20}, {0x10}}));
    EXPECT_EQ(paired->detach_second_device(nullptr), nullptr);
}

TEST_F(PairingDeviceFixture, AsksTheStackForTheNameUntilItHasOne) {
    auto bt = classic();
    bt->set_name("");
    // Trace: with the stack name empty, two name() calls each ask the stack and fall back to Wheel
    // (2 requests). The third call gets Wheel BT (request 3) and keeps it. Later calls and
    // name_async ask no more, so the count stays 3.
    auto paired = make_device(nullptr, bt_path, bt, radio_a, 0);
    EXPECT_EQ(paired->name(), "Wheel");
    EXPECT_EQ(paired->name(), "Wheel");
    EXPECT_EQ(bt->name_requests(), 2);
    bt->set_name("Wheel BT");
    EXPECT_EQ(paired->name(), "Wheel BT");
    bt->set_name("Renamed");
    EXPECT_EQ(paired->name(), "Wheel BT");
    EXPECT_EQ(get_in_time(paired->name_async()), "Wheel BT");
    EXPECT_EQ(bt->name_requests(), 3);

    auto usb = make_device(PairingWorld::hid("usb"), "usb", nullptr, "unknown", 0);
    // set_name_if_empty leaves a present name alone.
    usb->set_name_if_empty("Other");
    EXPECT_EQ(usb->name(), "Wheel") << "a name is only filled in";
}

TEST_F(PairingDeviceFixture, TellsHowTheDeviceIsReached) {
    struct Case {
        const char* name;
        int bluetooth_transport; // 0: no Bluetooth device
        int interface_code;
        int primary_index;
        int transport;
        int device_index;
    };
    // A stack device supplies the transport, and for LE the code picks the index (4 gives 2, 0
    // gives 1), while classic gives 0. Without one, the code becomes the transport and the
    // handle's own index is kept. Example, the VXP case: stack transport 3 and code 4 give type 3,
    // index 2.
    for (const Case c :
         {Case{"LE over its VXP characteristic", 3, 4, 0, 3, 2},
          Case{"LE over its HID interface", 3, 0, 0, 3, 1}, Case{"classic", 2, 4, 0, 2, 0},
          Case{"USB", 0, 0, 0, 0, 0}, Case{"LE hardware without a stack device", 0, 3, 2, 3, 2},
          Case{"LE HID hardware without a stack device", 0, 3, 1, 3, 1}}) {
        SCOPED_TRACE(c.name);
        std::shared_ptr<FakeBluetoothDevice> bt;
        if (c.bluetooth_transport != 0) {
            // Built straight on the stack, not paired through pair().
            bt = std::make_shared<FakeBluetoothDevice>(
                bluetooth, FakeBluetoothDevice::Options{.transport = c.bluetooth_transport});
        }
        auto primary = FakeHardwareDevice::create(
            {.id = "p", .connection_type = c.interface_code, .device_index = c.primary_index});
        auto paired = make_device(primary, "p", bt, "unknown", c.interface_code);
        EXPECT_EQ(paired->connection_type(), c.transport);
        EXPECT_EQ(paired->device_index(), c.device_index);
    }
}

TEST_F(PairingDeviceFixture, AnAbsentHidHandleIsLetGo) {
    auto bt = classic();
    auto hid = PairingWorld::hid(bt_path, 2);
    auto paired = make_device(hid, bt_path, bt, radio_a, 0);
    connect(bt);
    EventRecorder events;
    events.listen_connects(paired);
    EXPECT_TRUE(paired->is_present());

    // With a stack device, an absent handle is dropped, and that counts as a disconnect.
    hid->set_present(false);
    EXPECT_FALSE(paired->is_present());
    EXPECT_EQ(events.kinds(), std::vector<std::string>{"disconnect"});
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::NotConnected);

    // Without a Bluetooth side the handle is the device: it stays.
    auto usb_hid = PairingWorld::hid("usb");
    auto usb = make_device(usb_hid, "usb", nullptr, "unknown", 0);
    usb_hid->set_present(false);
    EXPECT_FALSE(usb->is_present());
    EXPECT_EQ(write_outcome(usb, {0x11}), ErrorCode::Success);
}

TEST_F(PairingDeviceFixture, WritesStopAsSoonAsTheStackReportsTheDisconnection) {
    auto bt = classic();
    auto hid = PairingWorld::hid(bt_path, 2);
    auto paired = make_device(hid, bt_path, bt, radio_a, 0);
    connect(bt);
    EventRecorder events;
    events.listen_all(paired);
    {
        // Holding the queue shows that writes are refused as soon as the stack raises the
        // disconnect, before any event is handled.
        QueueGate gate(*host);
        bt->raise_disconnect();
        EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::NotConnected);
        EXPECT_TRUE(events.kinds().empty()) << "the queue has not heard of it yet";
    }
    settle();
    // Once released, the queue delivers fast, then disconnect; the handle never received the
    // write.
    EXPECT_EQ(events.kinds(), (std::vector<std::string>{"fast", "disconnect"}));
    EXPECT_TRUE(hid->written().empty());
}

TEST_F(PairingDeviceFixture, ChecksThePairingWithTheStack) {
    auto bt = classic();
    auto paired = make_device(nullptr, bt_path, bt, radio_a, 0);
    EXPECT_FALSE(paired->pairing_gone());
    EXPECT_TRUE(paired->radio_available());

    // A failing verification is reported to the host with this source and NoBluetoothRadio, and
    // the device is not treated as gone.
    bt->fail_verification(true);
    EXPECT_FALSE(paired->pairing_gone()) << "a failed check keeps the device";
    const auto reports = host->reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].source, "PairingDevice verify_pairing failed");
    EXPECT_EQ(reports[0].code, ErrorCode::NoBluetoothRadio);

    bt->fail_verification(false);
    // Once the stack forgets the pairing, the check also clears the radio.
    bt->forget_pairing();
    EXPECT_TRUE(paired->pairing_gone());
    EXPECT_EQ(paired->radio(), "");
    EXPECT_FALSE(paired->radio_available());
    EXPECT_TRUE(paired->pairing_gone()) << "no radio, no pairing";

    bluetooth->remove_radio(radio_a);
    settle();
    // A device on radio "unknown" counts as available only while some radio exists: not after A is
    // removed, and again once B arrives.
    auto unknown = make_device(nullptr, "elsewhere", bt, "unknown", 0);
    EXPECT_FALSE(unknown->radio_available()) << "\"unknown\" needs some radio";
    bluetooth->add_radio(radio_b);
    settle();
    EXPECT_TRUE(unknown->radio_available());
}

TEST_F(PairingDeviceFixture, WritesFromAnIoThreadMeetHandleChanges) {
    auto bt = classic();
    auto paired = make_device(PairingWorld::hid(bt_path, 2), bt_path, bt, radio_a, 0);
    connect(bt);
    EventRecorder events;
    events.listen_all(paired);
    std::atomic<bool> stop{false};
    // The writer writes and reads state while this thread swaps the primary handle 200 times.
    BoundedThread writer(
        [&] {
            while (!stop.load()) {
                write_outcome(paired, {0x11});
                paired->is_present();
                paired->report_lengths();
            }
        },
        "the writer");
    for (int i = 0; i < 200; ++i) {
        paired->clear_primary_device();
        paired->set_primary_device(PairingWorld::hid(bt_path, 2));
    }
    stop.store(true);
    writer.join();
    // The loop ends with a handle set while the stack is connected, so a final write succeeds.
    EXPECT_EQ(write_outcome(paired, {0x11}), ErrorCode::Success);
}

} // namespace
} // namespace ffbtest::transports
