/*
 * Drives a PairingBus that sits over a lower hardware bus (wrapped) and the harness's Bluetooth
 * stack (bluetooth), and checks what it announces, lists and remembers. Tests plug and unplug
 * handles on the lower bus and raise radio, connect and unpair events on the stack. Stack events
 * are handled on the host's queue, so tests call settle() before looking at the results.
 * Announcements are read by draining the recorder. What the bus remembers is read back from
 * paired.xml in the folder handed to persist().
 */
#include "tests/common/BoundedThread.hpp"
#include "tests/portix/transports/EventRecorder.hpp"
#include "tests/portix/transports/PairingHarness.hpp"
#include "tests/portix/transports/ScratchFolder.hpp"

#include "tests/common/Eventually.hpp"
#include "transports/PairedDeviceStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace ffbtest::transports {
namespace {

using Entry = portix::PairedDeviceStore::Entry;
using DevicePtr = std::shared_ptr<portix::IHardwareDevice>;

// bt_path and new_path differ only in their last segment, which the replacement test uses as two
// paths of one paired device.
const std::string bt_path = "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_pid&1a01#a";
const std::string new_path = "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_pid&1a01#b";
// gatt_path and le_hid_path are the two interfaces of one LE device in the joining test, and both
// carry the same product part, 1b20.
const std::string gatt_path = "\\\\?\\bthledevice#{vxp}_pid&1b20#c";
const std::string le_hid_path = "\\\\?\\hid#{00001812-0000-1000-8000-00805f9b34fb}_pid&1b20#c";

// Transport 2 marks a classic stack device and 3 an LE one, as the device tests' transport table
// bears out.
const FakeBluetoothDevice::Options classic_wheel{
    .id = "0011:22:AABBCC", .transport = 2, .name = "Wheel BT"};
const FakeBluetoothDevice::Options le_pedals{
    .id = "0011:22:AABBCD", .transport = 3, .name = "Pedals"};

// Builds one self-closing device element with the attributes the store reads. Values are pasted in
// unescaped, so callers pass plain text, and the pid text goes in exactly as given ("0x1a01",
// "ffff", "0").
std::string xml_entry(const std::string& path, const std::string& pid, const std::string& radio,
                      const std::string& interface, const std::string& name = "Remembered") {
    return "<device path=\"" + path + "\" pid=\"" + pid + "\" name=\"" + name + "\" radio=\"" +
           radio + "\" interface=\"" + interface + "\"/>";
}

// Truncates, so each call replaces the whole store file: a UTF-8 byte-order mark and XML
// declaration, then one entry per line inside a devices element. Binary mode keeps the newlines as
// written.
void write_file(const std::string& file, const std::vector<std::string>& entries) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<devices>\n";
    for (const auto& e : entries) {
        out << e << "\n";
    }
    out << "</devices>\n";
}

// Reduces entries to their paths, so assertions compare which devices are stored and in what
// order.
std::vector<std::string> paths_of(const std::vector<Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.path);
    }
    return out;
}

// Adds a scratch folder and recorder helpers to the harness world; the bus itself exists only once
// a test calls make_bus().
struct PairingBusFixture : ::testing::Test, PairingWorld {
    ScratchFolder folder;

    // The store file the bus writes inside the folder handed to persist().
    std::string file() const { return folder.file("paired.xml"); }
    // Reads the store back from disk, so it shows what was written rather than what the bus holds
    // in memory.
    std::vector<Entry> remembered() const { return portix::PairedDeviceStore::load(file()); }

    // The plug events since the last call, as "plug <id>" and "unplug <id>".
    std::vector<std::string> announced() {
        std::vector<std::string> out;
        // Draining: a second call returns only later events. An event with no device yields a
        // trailing space after its kind.
        for (const auto& e : recorder.take()) {
            out.push_back(e.what + " " + (e.device ? e.device->id() : std::string()));
        }
        return out;
    }
    // The paired device the last plug event announced.
    std::shared_ptr<portix::PairingDevice> last_plugged() {
        // Also drains the recorder, so unplug events and earlier plugs are thrown away. The result
        // is null when there was no plug, or when the device is not a PairingDevice.
        std::shared_ptr<portix::PairingDevice> found;
        for (const auto& e : recorder.take()) {
            if (e.what == "plug") {
                found = std::dynamic_pointer_cast<portix::PairingDevice>(e.device);
            }
        }
        return found;
    }

    // A classic Bluetooth wheel connected through radio A, plugged.
    std::shared_ptr<portix::PairingDevice>
    plug_classic(std::shared_ptr<FakeBluetoothDevice>* bt = nullptr,
                 std::shared_ptr<FakeHardwareDevice>* handle = nullptr) {
        bluetooth->add_radio(radio_a);
        auto device = pair(bt_path, classic_wheel);
        // Marking the stack device connected on radio A before the handle arrives lets the device
        // resolve its radio when built; RemembersABluetoothDevice checks this through radio().
        device->set_connected(true, radio_a);
        auto hid = PairingWorld::hid(bt_path, 2);
        plug(hid);
        if (bt != nullptr) {
            *bt = device;
        }
        if (handle != nullptr) {
            *handle = hid;
        }
        // Drains every earlier recorder event as well, so callers start from an empty recorder.
        return last_plugged();
    }
};

TEST_F(PairingBusFixture, AUsbDeviceIsPresentedAsItselfAndNeverRemembered) {
    make_bus();
    persist(folder.dir());
    auto wheel = PairingWorld::hid("usb-wheel");
    plug(wheel);
    const auto paired = last_plugged();
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->id(), "usb-wheel");
    EXPECT_EQ(wheel->open_count(), 1);
    EXPECT_EQ(list(), std::vector<DevicePtr>{paired});

    // Writes reach the handle unchanged.
    get_in_time(paired->write_async({0x11, 0xFF}, false, portix::DeviceInterface::Primary));
    EXPECT_EQ(wheel->written_reports(), (std::vector<Bytes>{{0x11, 0xFF}}));

    unplug(wheel);
    const auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "unplug");
    EXPECT_EQ(events[0].device, paired);
    EXPECT_TRUE(list().empty());
    // Persisting still creates the store file, as the one folder entry shows, but the USB device
    // is never put in it.
    EXPECT_EQ(folder.entries(), 1u);
    EXPECT_TRUE(remembered().empty());
}

TEST_F(PairingBusFixture, ListingPresentsNewDevicesOnceAndKeepsTheirObjects) {
    make_bus();
    auto wheel = PairingWorld::hid("usb-wheel");
    auto pedals = PairingWorld::hid("usb-pedals");
    wrapped->set_devices({wheel, pedals});
    const auto first = list();
    ASSERT_EQ(first.size(), 2u);
    // The list is sorted by path, so usb-pedals comes first, while announcements follow the lower
    // bus's order: wheel, then pedals.
    EXPECT_EQ(first[0]->id(), "usb-pedals") << "in path order";
    EXPECT_EQ(announced(), (std::vector<std::string>{"plug usb-wheel", "plug usb-pedals"}));
    // A second listing returns the same objects and announces nothing.
    EXPECT_EQ(list(), first);
    EXPECT_TRUE(announced().empty());
}

TEST_F(PairingBusFixture, AFailedListingKeepsItsError) {
    make_bus();
    wrapped->fail_listing(portix::ErrorCode::Win32PnPFailure);
    // Listing and reading the last error run as one host job, so the status read is the one the
    // failed listing left.
    const auto failed = host->run([this] {
        const bool empty = bus->devices().empty();
        return empty ? portix::last_error_status().code : portix::ErrorCode::Success;
    });
    EXPECT_EQ(failed, portix::ErrorCode::Win32PnPFailure);

    wrapped->fail_listing(portix::ErrorCode::Success);
    const auto cleared = host->run([this] {
        // Preloading Failure shows that an empty but successful listing resets the status to
        // Success instead of leaving the old code.
        portix::set_last_error_code(portix::ErrorCode::Failure);
        const bool empty = bus->devices().empty();
        return empty ? portix::last_error_status().code : portix::ErrorCode::Failure;
    });
    EXPECT_EQ(cleared, portix::ErrorCode::Success);
}

TEST_F(PairingBusFixture, ADeviceThatDoesNotOpenIsIgnoredUntilListed) {
    make_bus();
    auto wheel = PairingWorld::hid("usb-wheel");
    wheel->set_open_result(false);
    plug(wheel);
    // A handle that fails to open is not announced on its plug event, yet a later listing still
    // includes it.
    EXPECT_TRUE(announced().empty());
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(PairingBusFixture, RemembersABluetoothDeviceAcrossRuns) {
    make_bus();
    persist(folder.dir());
    const auto first = plug_classic();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->radio(), radio_a);
    EXPECT_EQ(remembered(),
              (std::vector<Entry>{{bt_path, 0x1A01, "Wheel BT", radio_a, "bluetooth"}}));

    // The next run: the wheel is switched off, its radio is there.
    PairingWorld next;
    next.bluetooth->add_radio(radio_a);
    auto bt = next.pair(bt_path, classic_wheel);
    // persist() loads the store from the same folder and announces the remembered wheel, though no
    // HID handle exists.
    next.make_bus();
    next.persist(folder.dir());
    // Exactly one plug event, raised while loading the remembered entry.
    auto events = next.recorder.take();
    ASSERT_EQ(events.size(), 1u);
    const auto paired = std::dynamic_pointer_cast<portix::PairingDevice>(events[0].device);
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->id(), bt_path);
    EXPECT_EQ(next.list(), std::vector<DevicePtr>{paired}) << "answered without a HID handle";
    EventRecorder connects;
    connects.listen_connects(paired);

    // A listed handle of a remembered device waits for its plug event.
    auto hid = PairingWorld::hid(bt_path, 2);
    next.wrapped->set_devices({hid});
    EXPECT_EQ(next.list(), std::vector<DevicePtr>{paired});
    EXPECT_EQ(paired->paths(), std::vector<std::string>{bt_path});
    EXPECT_EQ(hid->open_count(), 0);

    // The stack reports a connection, but with no handle there is nothing to connect, so no
    // connect event comes yet.
    bt->raise_connect(radio_a);
    next.settle();
    EXPECT_TRUE(connects.kinds().empty()) << "no HID handle to connect yet";
    // The plug attaches the handle to the device already announced, which the stack reports as
    // connected, so the connect event follows at once.
    next.plug(hid);
    EXPECT_EQ(connects.kinds(), std::vector<std::string>{"connect"});
    EXPECT_TRUE(next.recorder.take().empty()) << "it was announced already";
    EXPECT_TRUE(paired->is_connected());
    get_in_time(paired->write_async({0x11}, false, portix::DeviceInterface::Primary));
    EXPECT_EQ(hid->written_reports(), std::vector<Bytes>{{0x11}});
}

TEST_F(PairingBusFixture, LoadsOnlyTheEntriesThatFit) {
    bluetooth->add_radio(radio_a);
    pair("kept", classic_wheel);
    pair("zero", {.id = "0000:00:000001"});
    pair("no-interface", {.id = "0000:00:000002"});
    pair("forgotten", {.id = "0000:00:000003"})->forget_pairing();
    // Five entries, three of them dropped: no-interface lacks the interface attribute,
    // unknown-to-the-stack has no paired stack device, and forgotten's stack device has dropped
    // its pairing. zero stays despite pid 0 and radio "unknown".
    write_file(file(), {xml_entry("kept", "0x1a01", radio_a, "bluetooth"),
                        xml_entry("zero", "0", "unknown", "bluetooth"),
                        "<device path=\"no-interface\" pid=\"1\" name=\"n\" radio=\"r\"/>",
                        xml_entry("unknown-to-the-stack", "ffff", radio_a, "bluetooth"),
                        xml_entry("forgotten", "ffff", radio_a, "bluetooth")});
    make_bus();
    // Persisting rewrites the file with only the loaded entries, in file order.
    persist(folder.dir());
    EXPECT_EQ(announced(), (std::vector<std::string>{"plug kept", "plug zero"}));
    const auto saved = remembered();
    EXPECT_EQ(paths_of(saved), (std::vector<std::string>{"kept", "zero"}));
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].product_id, 0x1A01u);
    EXPECT_EQ(saved[1].product_id, 0u);
    EXPECT_EQ(saved[0].name, "Wheel BT") << "the stack's name wins";
}

TEST_F(PairingBusFixture, LoadsTheBluetoothLeEntryOfTheInterfaceInUse) {
    // Each pass uses a fresh world but the same file, which write_file truncates first. The
    // BluetoothLePairing setting picks the surviving LE entry: off keeps the blevxp one (device
    // index 1), on keeps the blevx one (device index 2).
    for (const bool vxp_over_gatt : {false, true}) {
        SCOPED_TRACE(vxp_over_gatt ? "VXP over GATT" : "VXP over HID");
        PairingWorld world;
        world.host->set_config(portix::ConfigItem::BluetoothLePairing, vxp_over_gatt);
        world.bluetooth->add_radio(radio_a);
        world.pair("characteristic", {.id = "0000:00:000001", .transport = 3});
        world.pair("hid", {.id = "0000:00:000002", .transport = 3});
        write_file(file(), {xml_entry("characteristic", "1B20", radio_a, "blevx"),
                            xml_entry("hid", "1B20", radio_a, "blevxp")});
        world.make_bus();
        world.persist(folder.dir());
        const std::string kept = vxp_over_gatt ? "characteristic" : "hid";
        const auto saved = remembered();
        EXPECT_EQ(paths_of(saved), std::vector<std::string>{kept});
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].interface, vxp_over_gatt ? "blevx" : "blevxp");
        const auto listed = world.list();
        ASSERT_EQ(listed.size(), 1u);
        EXPECT_EQ(listed[0]->device_index(), vxp_over_gatt ? 2 : 1);
    }
}

TEST_F(PairingBusFixture, FollowsTheDirectoryItIsGiven) {
    ScratchFolder other;
    bluetooth->add_radio(radio_a);
    pair("first", {.id = "0000:00:000001", .name = ""});
    pair("second", {.id = "0000:00:000002", .name = ""});
    write_file(file(), {xml_entry("first", "1", radio_a, "bluetooth", "")});
    write_file(other.file("paired.xml"), {xml_entry("first", "1", radio_a, "bluetooth", "Named"),
                                          xml_entry("second", "2", radio_a, "bluetooth")});
    // The bus loads "first" from folder. Moving persist() to other merges the devices it holds
    // with that file's entries, so both paths end up there, in order.
    make_bus();
    persist(folder.dir());
    persist(other.dir());
    const auto merged = portix::PairedDeviceStore::load(other.file("paired.xml"));
    EXPECT_EQ(paths_of(merged), (std::vector<std::string>{"first", "second"}));
    ASSERT_FALSE(merged.empty());
    EXPECT_EQ(merged[0].name, "Named") << "a known path only gains a missing name";

    // No directory: no file activity at all.
    persist("");
    // A newly connected wheel must reach neither file while persisting is off.
    pair(bt_path, classic_wheel)->set_connected(true, radio_a);
    plug(PairingWorld::hid(bt_path, 2));
    EXPECT_EQ(paths_of(portix::PairedDeviceStore::load(other.file("paired.xml"))),
              (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(paths_of(remembered()), std::vector<std::string>{"first"});
}

TEST_F(PairingBusFixture, KeepsTheDevicesOfAMissingRadioUntilItReturns) {
    make_bus();
    persist(folder.dir());
    std::shared_ptr<FakeHardwareDevice> hid;
    const auto paired = plug_classic(nullptr, &hid);

    // Losing its handle only disconnects a stack-backed device; it stays listed and unannounced.
    unplug(hid);
    EXPECT_TRUE(announced().empty()) << "switched off, still paired";
    EXPECT_EQ(list(), std::vector<DevicePtr>{paired});
    EXPECT_FALSE(paired->is_connected());

    // Removing the radio unplugs the device, yet its entry stays on disk so the device can return.
    bluetooth->remove_radio(radio_a);
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"unplug " + bt_path});
    EXPECT_TRUE(list().empty());
    EXPECT_EQ(paths_of(remembered()), std::vector<std::string>{bt_path});

    // The radio's return re-announces the very same object.
    bluetooth->add_radio(radio_a);
    settle();
    const auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "plug");
    EXPECT_EQ(events[0].device, paired);
    EXPECT_EQ(list(), std::vector<DevicePtr>{paired});
}

TEST_F(PairingBusFixture, AHandleUnpluggedAfterItsRadioLeftMakesRoomForTheNextOne) {
    make_bus();
    persist(folder.dir());
    std::shared_ptr<FakeHardwareDevice> hid;
    const auto paired = plug_classic(nullptr, &hid);
    // Here the radio leaves first and the handle follows; the device must not keep the old handle
    // as its primary.
    bluetooth->remove_radio(radio_a);
    settle();
    unplug(hid);
    recorder.take();
    EXPECT_EQ(paths_of(remembered()), std::vector<std::string>{bt_path});

    bluetooth->add_radio(radio_a);
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"plug " + bt_path});
    auto next = PairingWorld::hid(bt_path, 2);
    plug(next);
    EXPECT_TRUE(paired->is_connected());
    get_in_time(paired->write_async({0x11}, false, portix::DeviceInterface::Primary));
    EXPECT_EQ(next->written_reports(), std::vector<Bytes>{{0x11}});
    // The departed handle received nothing.
    EXPECT_TRUE(hid->written().empty());
}

TEST_F(PairingBusFixture, ADeviceUnpairedFromItsRadioLeaves) {
    make_bus();
    persist(folder.dir());
    std::shared_ptr<FakeBluetoothDevice> bt;
    std::shared_ptr<FakeHardwareDevice> hid;
    const auto paired = plug_classic(&bt, &hid);

    // An unpair on radio B does not touch a device paired through radio A.
    bt->raise_unpair(radio_b);
    settle();
    EXPECT_TRUE(announced().empty()) << "another radio's pairing";
    EXPECT_EQ(paired->radio(), radio_a);

    // Unpairing on its own radio unplugs the device and drops it from the file.
    bt->raise_unpair(radio_a);
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"unplug " + bt_path});
    // The system takes the HID handle away with the pairing.
    unplug(hid);
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(remembered().empty());
}

TEST_F(PairingBusFixture, RefreshDropsTheDevicesTheStackNoLongerKnows) {
    make_bus();
    persist(folder.dir());
    plug_classic();
    auto usb = PairingWorld::hid("usb-wheel");
    plug(usb);
    recorder.take();

    // Nothing changed, so a refresh announces nothing.
    refresh();
    EXPECT_TRUE(announced().empty());
    // Forgotten by the stack, its HID handle has gone too.
    bluetooth->set_device(bt_path, nullptr);
    wrapped->set_devices({usb});
    // This refresh finds the wheel gone from both the stack and the lower bus's listing. It
    // unplugs the wheel and deletes its entry, while the USB device stays.
    refresh();
    EXPECT_EQ(announced(), std::vector<std::string>{"unplug " + bt_path});
    EXPECT_EQ(list().size(), 1u) << "the USB device stays";
    EXPECT_TRUE(remembered().empty());
}

TEST_F(PairingBusFixture, ANewPathOfAPairedDeviceReplacesTheOldOne) {
    make_bus();
    persist(folder.dir());
    bluetooth->add_radio(radio_a);
    auto bt = pair(bt_path, classic_wheel);
    // Both paths resolve to the same stack device, so a handle at new_path replaces the device
    // built for bt_path.
    bluetooth->set_device(new_path, bt);
    auto old_hid = PairingWorld::hid(bt_path, 2);
    plug(old_hid);
    // Kept alive, as the manager may keep it a while: it still hears the
    // Bluetooth device.
    const auto old_device = last_plugged();
    ASSERT_NE(old_device, nullptr);
    plug(PairingWorld::hid(new_path, 2));
    // The old device is unplugged before the new one is plugged.
    EXPECT_EQ(announced(), (std::vector<std::string>{"unplug " + bt_path, "plug " + new_path}));
    // The old handle's own unplug is silent, since its device has already gone.
    unplug(old_hid);
    EXPECT_TRUE(announced().empty());
    EXPECT_EQ(list().size(), 1u);

    // The stack resolves the radio: only the device the bus presents is
    // announced again, not the one it replaced.
    bt->raise_connect(radio_a);
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"plug " + new_path});
    // After the radio resolves, the file holds only the new path.
    EXPECT_EQ(paths_of(remembered()), std::vector<std::string>{new_path});

    bt->raise_unpair(radio_a);
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"unplug " + new_path});
    EXPECT_TRUE(remembered().empty());
}

TEST_F(PairingBusFixture, ADeviceWhosePairingWentAwayLeavesWhenARadioArrives) {
    make_bus();
    persist(folder.dir());
    std::shared_ptr<FakeBluetoothDevice> bt;
    std::shared_ptr<FakeHardwareDevice> hid;
    const auto paired = plug_classic(&bt, &hid);
    EXPECT_EQ(list(), std::vector<DevicePtr>{paired});

    // The pairing vanishes without an event; it is the arrival of radio B that leads the bus to
    // notice.
    bt->forget_pairing();
    bluetooth->add_radio(radio_b);
    settle();
    // The manager holds it: it must hear that it has gone.
    EXPECT_EQ(announced(), std::vector<std::string>{"unplug " + bt_path});
    unplug(hid);
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(remembered().empty());
}

TEST_F(PairingBusFixture, RadioEventsAreHandledOnTheQueue) {
    make_bus();
    plug_classic();
    {
        QueueGate gate(*host);
        // Raised on the stack's thread while the queue is busy.
        bluetooth->remove_radio(radio_a);
        EXPECT_TRUE(announced().empty());
    }
    // Once the gate is released, settling lets the queued radio removal run.
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"unplug " + bt_path});
}

TEST_F(PairingBusFixture, RadiosComeAndGoWhileTheQueueWorks) {
    make_bus();
    persist(folder.dir());
    plug_classic();
    // The stack thread toggles radio A up to 100 times, each pass ending with the radio added.
    // Meanwhile this thread plugs, unplugs and lists 100 USB handles.
    std::atomic<bool> stop{false};
    BoundedThread stack(
        [&] {
            for (int i = 0; i < 100 && !stop.load(); ++i) {
                bluetooth->remove_radio(radio_a);
                bluetooth->add_radio(radio_a);
            }
        },
        "the radio stack");
    for (int i = 0; i < 100; ++i) {
        auto wheel = PairingWorld::hid("usb-" + std::to_string(i));
        wrapped->plug(wheel);
        wrapped->unplug(wheel);
        list();
    }
    stop.store(true);
    stack.join();
    settle();
    // Every USB handle was unplugged and the radio ends present, so only the wheel is listed.
    EXPECT_EQ(list().size(), 1u);
}

TEST_F(PairingBusFixture, JoinsTheSecondInterfaceOfABluetoothLeDevice) {
    // With both LE settings on, the GATT handle (code 4) leads the device and the HID handle (code
    // 3) joins it as a second interface.
    host->set_config(portix::ConfigItem::BluetoothLeGatt, true);
    host->set_config(portix::ConfigItem::BluetoothLePairing, true);
    make_bus();
    bluetooth->add_radio(radio_a);
    auto bt = pair(gatt_path, le_pedals);
    bluetooth->set_device(le_hid_path, bt);

    auto hid_side = PairingWorld::hid(le_hid_path, 3);
    plug(hid_side);
    EXPECT_TRUE(announced().empty()) << "waits for its device";
    plug(PairingWorld::hid(gatt_path, 4));
    const auto paired = last_plugged();
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->id(), gatt_path);
    EXPECT_EQ(list(), std::vector<DevicePtr>{paired});
    EventRecorder reads;
    reads.listen_reads(paired);
    // Reads of the joined HID side come out of the paired device.
    hid_side->raise_read({0x01});

    unplug(hid_side);
    EXPECT_TRUE(announced().empty());
    // After its unplug the HID side is detached, so this read is not heard.
    hid_side->raise_read({0x02});
    EXPECT_EQ(reads.reads(), std::vector<Bytes>{{0x01}});

    // Plugged after its device, it joins at once.
    auto again = PairingWorld::hid(le_hid_path, 3);
    plug(again);
    again->raise_read({0x03});
    EXPECT_EQ(reads.reads(), (std::vector<Bytes>{{0x01}, {0x03}}));
    EXPECT_TRUE(announced().empty());
}

TEST_F(PairingBusFixture, TheOtherBluetoothLeInterfaceIsIgnoredOrStandsAlone) {
    // With only the pairing setting turned on, the HID interface of an LE device is neither
    // announced nor listed.
    host->set_config(portix::ConfigItem::BluetoothLePairing, true);
    make_bus();
    bluetooth->add_radio(radio_a);
    auto bt = pair(le_hid_path, le_pedals);
    plug(PairingWorld::hid(le_hid_path, 3));
    EXPECT_TRUE(announced().empty());
    EXPECT_TRUE(list().empty());

    const std::string own_path = "\\\\?\\hid#own-device";
    bluetooth->set_device(own_path, bt);
    // A handle reporting separate_second_interface_product is presented on its own and announced
    // under its own path.
    plug(PairingWorld::hid(own_path, 3, portix::PairingBus::separate_second_interface_product));
    EXPECT_EQ(announced(), std::vector<std::string>{"plug " + own_path});
}

TEST_F(PairingBusFixture, PassesPowerChangesAndHidesTheBusesBelow) {
    make_bus();
    // The lower bus has an LE bus, yet the pairing bus reports no buses of its own and needs no
    // combining.
    wrapped->set_ble_buses({std::make_shared<FakeHardwareBus>()});
    // The power change is forwarded as a single event with suspending set.
    wrapped->power_change(true);
    settle();
    const auto events = recorder.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].what, "power");
    EXPECT_TRUE(events[0].suspending);
    EXPECT_TRUE(bus->bluetooth_buses().empty());
    EXPECT_TRUE(bus->ble_buses().empty());
    EXPECT_FALSE(bus->needs_combining());
}

TEST_F(PairingBusFixture, ListsTheSecondaryBusesWhenBluetoothLeIsSpokenOverGatt) {
    // With the pairing setting on, the bus lists devices from the lower bus's LE buses and
    // announces their plug events after settling.
    host->set_config(portix::ConfigItem::BluetoothLePairing, true);
    auto gatt_bus = std::make_shared<FakeHardwareBus>();
    wrapped->set_ble_buses({gatt_bus});
    make_bus();
    bluetooth->add_radio(radio_a);
    pair(gatt_path, le_pedals);
    gatt_bus->set_devices({PairingWorld::hid(gatt_path, 4)});
    ASSERT_EQ(list().size(), 1u);
    recorder.take();

    auto other = PairingWorld::hid("\\\\?\\bthledevice#other", 4);
    gatt_bus->plug(other);
    settle();
    EXPECT_EQ(announced(), std::vector<std::string>{"plug \\\\?\\bthledevice#other"});
}

TEST_F(PairingBusFixture, RaisesItsEventsAsNamedJobs) {
    make_bus();
    auto naming = std::make_shared<NamingExecutor>();
    // An empty subscriber is enough: the named executor records the name of each job delivered to
    // it, in order.
    struct Listener : portix::Subscriber<portix::IIHardwareBus::PlugUnplug> {
    } listener;
    listener.subscribe(bus, portix::executor(naming));
    auto wheel = PairingWorld::hid("usb-wheel");
    plug(wheel);
    unplug(wheel);
    wrapped->power_change(false);
    settle();
    EXPECT_EQ(naming->names(), (std::vector<std::string>{"PairingBus::PlugUnplug::onPlug",
                                                         "PairingBus::PlugUnplug::onUnplug",
                                                         "PairingBus::PlugUnplug::onPowerChange"}));
}

TEST_F(PairingBusFixture, StopsListeningWhenDestroyed) {
    make_bus();
    // The bus holds one subscription on the lower bus and one on the stack. Destroying it must
    // release both, so later events reach nobody.
    EXPECT_EQ(wrapped->plug_subscribers(), 1u);
    EXPECT_EQ(bluetooth->radio_subscribers(), 1u);
    bus.reset();
    EXPECT_EQ(wrapped->plug_subscribers(), 0u);
    EXPECT_EQ(bluetooth->radio_subscribers(), 0u);
    wrapped->plug(PairingWorld::hid("usb-wheel"));
    bluetooth->add_radio(radio_a);
    settle();
    EXPECT_TRUE(recorder.take().empty());
}

} // namespace
} // namespace ffbtest::transports
