/*
 * Exercises Win32Bus on the simulated Windows system that BusFixture provides. It checks which HID
 * collections the bus lists and how it classifies their transport, how device-change, interface
 * and power messages to its window become events for PlugLog subscribers, and how starting fails
 * when the window or its thread cannot be made. Handle notifications are checked for exact
 * matching and for a removal that closes one handle once. A timed-out request answered late is
 * checked for stray stack writes, and a bus released mid-message must end on its own window
 * thread. Sizes from the system, in interface details and broadcast records, must be kept to.
 */
#include "BusFixture.hpp"

#include "core/LastError.hpp"
#include "tests/common/BoundedThread.hpp"

#include <cstring>
#include <system_error>
#include <thread>

namespace {

using ffbtest::windows::BusFixture;
using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::kProduct;
using ffbtest::windows::kSecondId;
using ffbtest::windows::kSecondPath;
using ffbtest::windows::kVendor;
using ffbtest::windows::kWheelId;
using ffbtest::windows::kWheelPath;
using ffbtest::windows::PlugLog;

// add_wheel adds a present VXP collection with the fixture's vendor and product; subscribe makes
// the bus and attaches a log with an immediate executor, so events reach the log inside the
// message that causes them.
class Win32BusTest : public BusFixture {
protected:
    void add_wheel() { system_->add(FakeHidCollection::vxp(kWheelPath, kVendor, kProduct)); }
    void subscribe(PlugLog& log) {
        log.subscribe(make_bus(), portix::immediate_executor());
        // The event tests drive the bus through messages to this window, so without it nothing
        // could be observed.
        ASSERT_NE(system_->window(), nullptr);
    }
};

TEST_F(Win32BusTest, ListsOnlyCollectionsThatOpenAsTheMakers) {
    add_wheel();
    // Another vendor's collection (0xFFFE) and an absent one with the right vendor and product are
    // both left out, and neither counts as an error.
    system_->add(FakeHidCollection::vxp(L"\\\\?\\HID#VID_FFFE&PID_0001#Other", 0xFFFE, 1));
    auto gone = FakeHidCollection::vxp(kSecondPath, kVendor, kProduct);
    gone.present = false;
    system_->add(gone);
    make_bus();
    auto devices = bus_->devices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]->id(), kWheelId);
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::Success);
    // The open check leaves nothing open.
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
    // No handle notification stays registered from the check either.
    EXPECT_TRUE(system_->handle_notifications().empty());
}

// Lowercase "usb" gets the PCI value, so the enumerator is compared with its exact case; under
// NORV_SIM the TR_ tag in the instance id decides, and an unknown or missing tag gives the USB
// value.
TEST_F(Win32BusTest, ClassifiesTransportByTheParentsEnumerator) {
    struct Case {
        const wchar_t* enumerator;
        const wchar_t* instance_id;
        int expected;
    } cases[] = {
        {L"USB", L"USB\\VID_2E4B", 0},
        {L"ROOT", L"ROOT\\X", 0},
        {L"BTHENUM", L"BTHENUM\\X", 2},
        {L"BTHLEDEVICE", L"BTHLE\\X", 3},
        {L"usb", L"usb\\x", 6},
        {L"PCI", L"PCI\\X", 6},
        {L"NORV_SIM", L"NORV_SIM\\WHEEL&TR_BLE&1", 3},
        {L"NORV_SIM", L"NORV_SIM\\WHEEL&TR_USB", 0},
        {L"NORV_SIM", L"NORV_SIM\\WHEEL&TR_BTH", 2},
        {L"NORV_SIM", L"NORV_SIM\\WHEEL&TR_XYZ", 0},
        {L"NORV_SIM", L"NORV_SIM\\WHEEL", 0},
    };
    // n gives each collection its own path, so every case becomes a separate device, in table
    // order.
    int n = 0;
    for (const auto& c : cases) {
        auto collection =
            FakeHidCollection::vxp(L"\\\\?\\HID#SIM#" + std::to_wstring(n++), kVendor, kProduct);
        collection.parent_enumerator = c.enumerator;
        collection.parent_instance_id = c.instance_id;
        system_->add(collection);
    }
    make_bus();
    auto devices = bus_->devices();
    ASSERT_EQ(devices.size(), std::size(cases));
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // Relies on devices() keeping the order in which the collections were added.
        EXPECT_EQ(devices[i]->connection_type(), cases[i].expected) << i;
    }
}

TEST_F(Win32BusTest, ArrivalAndRemovalCarryFreshUnopenedDevicesOfOneId) {
    PlugLog log;
    add_wheel();
    // Registered but absent, so the first plug is an arrival rather than a device already listed.
    system_->set_present(kWheelPath, false);
    subscribe(log);
    system_->plug(kWheelPath);
    system_->unplug(kWheelPath);
    ASSERT_TRUE(log.wait_for(2));
    auto events = log.events();
    EXPECT_EQ(log.kinds(), "pu");
    EXPECT_EQ(events[0].id, kWheelId);
    EXPECT_EQ(events[1].id, kWheelId);
    // Each event builds its own device object for the same id.
    EXPECT_NE(events[0].device, events[1].device);
    ASSERT_NE(events[0].device, nullptr);
    // The wheel's default parent gives 0, the same value as the USB case.
    EXPECT_EQ(events[0].device->connection_type(), 0);
    // Neither event opened the device.
    EXPECT_EQ(system_->open_handles(kWheelPath), 0);
}

TEST_F(Win32BusTest, SuspendAndResumeArePublishedAndCounted) {
    PlugLog log;
    subscribe(log);
    // true is published as 's' and false as 'r'; the count includes both.
    system_->send_power(true);
    system_->send_power(false);
    ASSERT_TRUE(log.wait_for(2));
    EXPECT_EQ(log.kinds(), "sr");
    EXPECT_EQ(bus_->power_change_count(), 2u);
}

TEST_F(Win32BusTest, RequestWithForeignSizeIsIgnored) {
    PlugLog log;
    add_wheel();
    subscribe(log);
    // Neither message is taken as a request: both return 0, no handle notification is made, and
    // the interface registration from the start stays the only one.
    EXPECT_EQ(system_->send(WM_USER, 3, 1), 0);
    EXPECT_EQ(system_->send(WM_USER, 3, 0), 0);
    EXPECT_TRUE(system_->handle_notifications().empty());
    EXPECT_EQ(system_->interface_registrations(), 1);
}

TEST_F(Win32BusTest, StartFailsWithAClearErrorWhenTheWindowCannotBeMade) {
    add_wheel();
    system_->fail_create_window(true);
    // With window creation failing, devices() comes back empty instead of waiting for a window.
    make_bus();
    EXPECT_TRUE(bus_->devices().empty());
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::FailedToCreateWindow);
    PlugLog log;
    log.subscribe(bus_, portix::immediate_executor()); // returns: nobody waits forever
    // Subscribing neither hangs nor overwrites the last error.
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::FailedToCreateWindow);
    std::string source;
    // The window thread's own failure is kept apart as an unreported UnexpectedException, named
    // after the thread's entry point.
    EXPECT_EQ(bus_->last_unreported_error(&source).code, portix::ErrorCode::UnexpectedException);
    EXPECT_EQ(source, "Win32Bus::window_thread_static");
    // A later start tries again.
    system_->fail_create_window(false);
    EXPECT_EQ(bus_->devices().size(), 1u);
}

TEST_F(Win32BusTest, StartFailsWithAClearErrorWhenTheThreadCannotBeMade) {
    add_wheel();
    portix::Win32Bus::Options options;
    // Throws as std::thread construction does when no thread can be made; the bus turns it into
    // UnexpectedException with nothing listed.
    options.start_thread = [](std::function<void()>) -> std::thread {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    make_bus(std::move(options));
    EXPECT_TRUE(bus_->devices().empty());
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::UnexpectedException);
}

// Fills a stretch of the stack below the caller with a pattern and checks it
// after `act`: a late write into a frame that was left shows up here.
template <class F>
bool stack_survives(F act) {
    // volatile stops the optimiser from dropping or merging the fill and the checks, since nothing
    // else reads the array.
    volatile unsigned char canary[16384];
    for (auto& byte : canary) {
        byte = 0xA5;
    }
    act();
    for (const auto& byte : canary) {
        // One changed byte anywhere in the 16384 is enough to fail.
        if (byte != 0xA5) {
            return false;
        }
    }
    return true;
}

TEST_F(Win32BusTest, LateAnswerToATimedOutRequestTouchesNoCallerFrame) {
    add_wheel();
    portix::Win32Bus::Options options;
    // 50 ms lets the request below time out quickly while the system still holds it.
    options.request_timeout_ms = 50;
    make_bus(std::move(options));
    ASSERT_EQ(bus_->devices().size(), 1u);
    const int made_before = system_->handle_registrations_made();
    // Held registrations stay unfinished on the window thread, so the bus's request must time out
    // and return null.
    system_->hold_handle_registrations(true);
    HANDLE file = reinterpret_cast<HANDLE>(0x4321);
    EXPECT_EQ(bus_->register_handle_notification(file), nullptr);
    // If the held call never arrives, the hold is lifted before failing, so the window thread is
    // not left stuck.
    if (!system_->wait_for_held_registration()) {
        system_->hold_handle_registrations(false);
        FAIL() << "the late registration never came";
    }
    EXPECT_TRUE(stack_survives([&] {
        // The late completion runs while the canary fills the stack below this frame, so any write
        // into the timed-out call's frame would change it.
        system_->hold_handle_registrations(false);
        // The window thread has finished the late request once it takes the next message.
        system_->send(WM_NULL, 0, 0);
    }));
    // The held registration did complete, exactly once.
    EXPECT_EQ(system_->handle_registrations_made(), made_before + 1);
    // Nobody took the late registration: it watches nothing.
    EXPECT_TRUE(system_->handle_notifications().empty());
    // The bus keeps no record of it either.
    EXPECT_FALSE(bus_->has_handle_notification(nullptr, file));
}

TEST_F(Win32BusTest, HandleRemovalClosesOnlyTheHandleItsNotificationWatches) {
    add_wheel();
    system_->add(FakeHidCollection::vxp(kSecondPath, kVendor, kProduct));
    make_bus();
    auto first = device(kWheelId);
    auto second = device(kSecondId);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->open());
    ASSERT_TRUE(second->open());
    auto notes = system_->handle_notifications();
    ASSERT_EQ(notes.size(), 2u);
    // Each note pairs a notification with the handle it watches; a and b are the two devices'
    // pairs.
    auto a = *notes.begin();
    auto b = *std::next(notes.begin());
    // A record naming one notification with the other's handle closes nothing.
    system_->send_handle_event(DBT_DEVICEQUERYREMOVE, a.first, b.second);
    // After the crossed record, both handles stay open and both pairs are still known.
    EXPECT_EQ(system_->open_handles(kWheelPath) + system_->open_handles(kSecondPath), 2);
    EXPECT_TRUE(bus_->has_handle_notification(a.first, a.second));
    EXPECT_TRUE(bus_->has_handle_notification(b.first, b.second));
    // The matching record closes that one handle, once.
    system_->send_handle_event(DBT_DEVICEQUERYREMOVE, a.first, a.second);
    // REMOVECOMPLETE after QUERYREMOVE closes nothing more, so the open count drops by one only.
    system_->send_handle_event(DBT_DEVICEREMOVECOMPLETE, a.first, a.second);
    EXPECT_FALSE(bus_->has_handle_notification(a.first, a.second));
    EXPECT_TRUE(bus_->has_handle_notification(b.first, b.second));
    EXPECT_EQ(system_->open_handles(kWheelPath) + system_->open_handles(kSecondPath), 1);
    // Closing both devices unregisters the remaining notifications, so none are left.
    first->close();
    second->close();
    EXPECT_EQ(system_->open_handles(kWheelPath) + system_->open_handles(kSecondPath), 0);
    EXPECT_TRUE(system_->handle_notifications().empty());
}

TEST_F(Win32BusTest, ARemovedHandleNoLongerMatchesItsNotification) {
    add_wheel();
    make_bus();
    auto wheel = device(kWheelId);
    ASSERT_TRUE(wheel && wheel->open());
    const auto notes = system_->handle_notifications();
    ASSERT_EQ(notes.size(), 1u);
    const auto [note, file] = *notes.begin();
    ASSERT_TRUE(bus_->has_handle_notification(note, file));
    // QUERYREMOVE closes the handle, so from here even the original pair must stop matching.
    system_->send_handle_event(DBT_DEVICEQUERYREMOVE, note, file);
    const HDEVNOTIFY unknown = reinterpret_cast<HDEVNOTIFY>(0x6666);
    const struct Case {
        HDEVNOTIFY note;
        HANDLE file;
    } cases[] = {
        {note, file},
        // The bus's own mark of a handle it closed is no handle.
        {note, INVALID_HANDLE_VALUE},
        {note, nullptr},
        {unknown, file},
        {unknown, INVALID_HANDLE_VALUE},
        {nullptr, INVALID_HANDLE_VALUE},
    };
    // Every case misses, the original pair and INVALID_HANDLE_VALUE included.
    for (const auto& c : cases) {
        EXPECT_FALSE(bus_->has_handle_notification(c.note, c.file)) << c.note << " " << c.file;
    }
    // Once unregistered the notification is forgotten altogether.
    wheel->close();
    for (const auto& c : cases) {
        EXPECT_FALSE(bus_->has_handle_notification(c.note, c.file)) << c.note << " " << c.file;
    }
}

TEST_F(Win32BusTest, InterfaceEventsOfTheHidClassAreArrivalsOrRemovals) {
    const struct Case {
        WPARAM event;
        const char* kind; // what the subscriber sees
    } cases[] = {
        {DBT_DEVICEARRIVAL, "p"},
        // A removal that was refused: the device stays.
        {DBT_DEVICEQUERYREMOVEFAILED, "p"},
        {DBT_DEVICEQUERYREMOVE, "u"},
        {DBT_DEVICEREMOVEPENDING, "u"},
        {DBT_DEVICEREMOVECOMPLETE, "u"},
        {DBT_DEVICETYPESPECIFIC, ""},
        {DBT_CUSTOMEVENT, ""},
        {DBT_DEVNODES_CHANGED, ""},
    };
    PlugLog log;
    add_wheel();
    subscribe(log);
    std::string expected;
    for (const auto& c : cases) {
        // Delivered on the window thread within the message (immediate executor).
        system_->send_interface_event(c.event, kWheelPath);
        // Events with an empty kind add nothing, so the expected string grows only on arrivals and
        // removals.
        expected += c.kind;
        EXPECT_EQ(log.kinds(), expected) << std::hex << c.event;
    }
    // Every event names the wheel's id.
    for (const auto& event : log.events()) {
        EXPECT_EQ(event.id, kWheelId);
    }
}

TEST_F(Win32BusTest, ABusLetGoDuringAnArrivalEndsOnItsWindowThreadAfterIt) {
    PlugLog log;
    add_wheel();
    system_->set_present(kWheelPath, false);
    subscribe(log);
    ASSERT_EQ(system_->interface_registrations(), 1);
    // Kept before the bus goes, so the window can be checked afterwards.
    const HWND window = system_->window();
    // A weak pointer sees the bus end without keeping it alive.
    std::weak_ptr<portix::Win32Bus> weak = bus_;
    // The window thread stops while it classifies the arriving wheel...
    system_->hold_next_parent_query();
    // The plug runs on its own thread, so the test thread stays free to reset the bus while the
    // query is held.
    ffbtest::BoundedThread plugger([&] { system_->plug(kWheelPath); }, "the plugging thread");
    // The result is asserted only after the release and the join, so a failed wait never leaves
    // the window thread held.
    const bool held = system_->wait_for_held_parent_query();
    // ...and meanwhile its owner lets go: the window thread holds the last reference.
    bus_.reset();
    system_->release_parent_query();
    plugger.join();
    ASSERT_TRUE(held);
    // The bus ended with the message that held it, cleaning up on that thread.
    EXPECT_TRUE(weak.expired());
    // Ending after the message unregistered the interface notification and destroyed the window.
    EXPECT_EQ(system_->interface_registrations(), 0);
    EXPECT_FALSE(::IsWindow(window));
}

TEST_F(Win32BusTest, InterfaceDetailSizesFromTheSystemAreChecked) {
    struct Case {
        DWORD lie;
    } cases[] = {{0x7FFFFFF0}, {2}, {0}};
    int n = 0;
    for (const auto& c : cases) {
        auto collection =
            FakeHidCollection::vxp(L"\\\\?\\HID#SIZE#" + std::to_wstring(n++), kVendor, kProduct);
        // 0x7FFFFFF0 and 2 are wrong sizes reported for the interface detail; only the third
        // collection, with 0, is listed.
        collection.lie_about_detail_size = c.lie;
        system_->add(collection);
    }
    make_bus();
    auto devices = bus_->devices();
    ASSERT_EQ(devices.size(), 1u);
    // The id is the path in lowercase: \\?\HID#SIZE#2 becomes \\?\hid#size#2.
    EXPECT_EQ(devices[0]->id(), "\\\\?\\hid#size#2");
}

TEST_F(Win32BusTest, BroadcastRecordsAreReadWithinTheirSize) {
    PlugLog log;
    add_wheel();
    subscribe(log);
    // A name cut off by the record's size, and a record shorter than its header.
    const std::wstring name = L"\\\\?\\hid#cut";
    // sizeof the record already holds one wide character of dbcc_name, so two more bytes per
    // character leave room for the name and its terminator.
    std::vector<std::byte> storage(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) + name.size() * 2);
    auto* record = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(storage.data());
    record->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    GUID hid{};
    // The simulated system's HID class GUID, so the class check passes and only the size is at
    // issue.
    system_->HidD_GetHidGuid(&hid);
    record->dbcc_classguid = hid;
    std::memcpy(record->dbcc_name, name.c_str(), (name.size() + 1) * 2);
    // The size ends 4 bytes, two UTF-16 units, into the name, so the name is cut before its end.
    record->dbcc_size =
        static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + 4);
    system_->send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(record));
    // 2 bytes is less than the record header, so nothing in it may be read.
    record->dbcc_size = 2;
    system_->send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(record));
    // A null record pointer must be ignored too.
    system_->send(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, 0);
    // A well-formed arrival afterwards is the only event.
    system_->plug(kWheelPath);
    ASSERT_TRUE(log.wait_for(1));
    // Only the plug produced an event.
    EXPECT_EQ(log.kinds(), "p");
    EXPECT_EQ(log.events()[0].id, kWheelId);
}

} // namespace
