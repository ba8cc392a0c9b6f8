/*
 * Tests the classic Bluetooth bus that the Win32 HID bus attaches, driven entirely through the
 * simulated Windows system: when it starts, how radios arrive and leave, how L2CAP and
 * radio-in-range events create and connect devices, how connection and pairing queries reach open
 * radios, how registry entries map HID interface keys to Bluetooth devices, and how a device
 * path's ancestors lead to its radio. Each test sets up system_ or the registry, makes or starts
 * the bus through the fixture, fires simulated messages, and then checks the bus's answers, the
 * event logs, the last error status and counters such as open radio handles or stack queries.
 * Subscribers use the immediate executor, so device events can be checked right after they are
 * sent, while radio plugging and unplugging are followed by host_->sync(). Tests that loop over
 * cases replace host_ or system_ and reset bus_ so that each case gets a fresh bus.
 */
#include "BluetoothFixture.hpp"

#include "core/LastError.hpp"

#include <cstddef>
#include <optional>

namespace ffbtest::windows {
namespace {

using Strings = std::vector<std::string>;

class BluetoothMicrosoftBusTest : public BluetoothFixture {};

TEST_F(BluetoothMicrosoftBusTest, HidBusAttachesOneClassicBusEnabledByOptionZeroOrOne) {
    using portix::ConfigItem;
    // Only the classic and low-energy options let the bus start. With no option or with any of the
    // other three, the bus is still attached, but ensure_started refuses with
    // IgnoringBluetoothDevice.
    struct Case {
        std::optional<ConfigItem> option;
        bool enabled;
    } cases[] = {{std::nullopt, false},
                 {ConfigItem::BluetoothClassic, true},
                 {ConfigItem::BluetoothLowEnergy, true},
                 {ConfigItem::BluetoothLeGatt, false},
                 {ConfigItem::BluetoothLePairing, false},
                 {ConfigItem::WindowsRuntimeBluetooth, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option ? static_cast<int>(*c.option) : -1);
        // A new host for each case drops the option of the previous case and the classic option
        // set by SetUp, so the nullopt case truly has none.
        host_ = std::make_shared<ffbtest::FakeDeviceManager>();
        if (c.option) {
            host_->set_config_value(*c.option, true);
        }
        make_bus();
        auto buses = bus_->bluetooth_buses();
        ASSERT_EQ(buses.size(), 1u);
        // The pairing layer reaches its Bluetooth side by a cast.
        auto bluetooth = std::dynamic_pointer_cast<portix::IBluetoothBus>(buses[0]);
        ASSERT_NE(bluetooth, nullptr);
        auto classic = std::dynamic_pointer_cast<portix::BluetoothMicrosoftBus>(buses[0]);
        EXPECT_EQ(classic->ensure_started(), c.enabled);
        if (!c.enabled) {
            EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::IgnoringBluetoothDevice);
        }
        EXPECT_TRUE(buses[0]->devices().empty());
        // Reset so that the next make_bus builds a new HID bus over the new host.
        bus_.reset();
    }
}

TEST_F(BluetoothMicrosoftBusTest, DisabledBusNeverOpensARadio) {
    // Turns off the option SetUp turned on. Every entry point must then refuse without touching a
    // radio: starting twice, the device state queries and verify_pairing. No radio handle is
    // opened and no stack query is made.
    host_->set_config_value(portix::ConfigItem::BluetoothClassic, false);
    add_radio();
    auto bluetooth = this->bluetooth();
    ASSERT_NE(bluetooth, nullptr);
    auto device = bluetooth->device_for_address(kAddress, 2);
    DeviceLog log;
    // Watching would start an enabled bus; here it must not.
    log.watch(device);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(bluetooth->ensure_started());
        EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::IgnoringBluetoothDevice);
    }
    EXPECT_FALSE(device->is_connected());
    EXPECT_EQ(device->name(), "");
    std::string radio = kRadioId;
    EXPECT_FALSE(device->verify_pairing(radio));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::IgnoringBluetoothDevice);
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 0);
    EXPECT_EQ(system_->bluetooth_queries(), 0);
}

TEST_F(BluetoothMicrosoftBusTest, StartsOnTheFirstDeviceSubscriptionNotOnRadioSubscribers) {
    add_radio();
    auto bluetooth = this->bluetooth();
    ASSERT_NE(bluetooth, nullptr);
    RadioLog radios;
    // Radio subscribers alone do not start the bus: afterwards no radio handle is open and no
    // window exists.
    radios.subscribe(bluetooth, portix::immediate_executor());
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 0);
    EXPECT_EQ(system_->window(), nullptr);

    DeviceLog log;
    // The first device subscription starts the bus. That opens the one radio's handle, registers
    // its notification and raises the arrival synchronously to the radio log subscribed above.
    log.watch(bluetooth->device_for_address(kAddress, 2));
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 1);
    EXPECT_NE(system_->radio_notification(kRadioPath), nullptr);
    EXPECT_EQ(radios.events(), Strings{"arrival " + kRadioId});
    EXPECT_TRUE(bluetooth->has_radio(kRadioId));
    // "unknown" counts as present once any radio is open; the next test shows it is false while
    // none is.
    EXPECT_TRUE(bluetooth->has_radio("unknown"));
    EXPECT_FALSE(bluetooth->has_radio(kSecondRadioId));
}

TEST_F(BluetoothMicrosoftBusTest, RadioArrivalAndRemovalFollowTheWindowsMessages) {
    auto bluetooth = started();
    RadioLog radios;
    radios.subscribe(bluetooth, portix::immediate_executor());
    EXPECT_FALSE(bluetooth->has_radio("unknown"));

    // The bus is already started, so adding the radio is not enough; plug_radio delivers the
    // arrival message and sync lets the bus handle it.
    add_radio();
    system_->plug_radio(kRadioPath);
    host_->sync();
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 1);
    EXPECT_TRUE(bluetooth->has_radio(kRadioId));

    system_->unplug_radio(kRadioPath);
    host_->sync();
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 0);
    // Unplugging both closes the handle and unregisters its notification.
    EXPECT_TRUE(system_->handle_notifications().empty());
    EXPECT_FALSE(bluetooth->has_radio(kRadioId));
    EXPECT_EQ(radios.events(), (Strings{"arrival " + kRadioId, "removal " + kRadioId}));
}

TEST_F(BluetoothMicrosoftBusTest, L2capEventsCountOnlyOnTheHidInterruptChannel) {
    add_radio();
    auto bluetooth = started();
    const HDEVNOTIFY radio = system_->radio_notification(kRadioPath);

    // A connection on the control channel creates no device; only the interrupt channel does.
    system_->send_l2cap_event(radio, kAddress, kHidControlPsm, true);
    EXPECT_EQ(bluetooth->find_device(kAddress), nullptr);

    system_->send_l2cap_event(radio, kAddress, kHidInterruptPsm, true);
    // A device created by an L2CAP event has transport 2, its id is address_text of the address,
    // and it remembers the radio the event came through.
    auto device = bluetooth->find_device(kAddress);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->transport(), 2);
    EXPECT_EQ(device->id(), "0011:22:AABBCC");
    EXPECT_EQ(device->radio_path("", 6), kRadioId);

    DeviceLog log;
    log.watch(device);
    // A disconnect followed by a reconnect on the interrupt channel raises each fast event before
    // its regular one.
    system_->send_l2cap_event(radio, kAddress, kHidInterruptPsm, false);
    system_->send_l2cap_event(radio, kAddress, kHidInterruptPsm, true);
    EXPECT_EQ(log.events(), (Strings{"fast-disconnect", "disconnect", "fast-connect " + kRadioId,
                                     "connect " + kRadioId}));
    // A disconnection of an address without a device makes none.
    system_->send_l2cap_event(radio, kOtherAddress, kHidInterruptPsm, false);
    EXPECT_EQ(bluetooth->find_device(kOtherAddress), nullptr);
}

TEST_F(BluetoothMicrosoftBusTest, RadioInRangeFlagChangesDecideTheEvents) {
    // Each case sends the previous and current flag words for a fresh address. In the expected
    // events, a trailing R stands for kRadioId and is replaced in the loop below.
    struct Case {
        const char* what;
        bool existing;
        ULONG previous;
        ULONG current;
        Strings events;
        bool device_after;
    } cases[] = {
        {"link lost", true, 0x00020020, 0x00020000, {"fast-disconnect", "disconnect"}, true},
        {"personal cleared", true, 0x00020030, 0x00020020, {"unpair R"}, true},
        {"nothing changed", true, 0x00020020, 0x00020020, {}, true},
        {"linked", true, 0x00000020, 0x00020020, {"fast-connect R", "connect R"}, true},
        {"new linked device", false, 0, 0x00020020, {}, true},
        {"half linked", false, 0, 0x00020000, {}, false},
    };
    add_radio();
    // Incremented before each case, so the cases use 0xC0DE0001, 0xC0DE0002 and so on, and no case
    // sees a device left by an earlier one.
    std::uint64_t address = 0x0000C0DE0000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ++address;
        auto bluetooth = started();
        DeviceLog log;
        // Existing devices are made and watched before the event. New ones are never watched, so
        // their expected events stay empty and only find_device shows whether the event created
        // one.
        if (c.existing) {
            log.watch(bluetooth->device_for_address(address, 2));
        }
        system_->send_radio_in_range(system_->radio_notification(kRadioPath), address, c.current,
                                     c.previous);
        Strings expected;
        for (auto e : c.events) {
            if (e.back() == 'R') {
                e.replace(e.size() - 1, 1, kRadioId);
            }
            expected.push_back(e);
        }
        EXPECT_EQ(log.events(), expected);
        auto device = bluetooth->find_device(address);
        EXPECT_EQ(device != nullptr, c.device_after);
        // A device created by an in-range event gets transport 3, unlike the 2 of one created by
        // an L2CAP event.
        if (device && !c.existing) {
            EXPECT_EQ(device->transport(), 3);
            EXPECT_EQ(device->radio_path("", 6), kRadioId);
        }
    }
}

TEST_F(BluetoothMicrosoftBusTest, RemovingARadioDisconnectsExactlyTheDevicesConnectedThroughIt) {
    add_radio();
    add_radio(kSecondRadioPath, L"USB\\VID_2E4B&PID_1C01\\5&R2");
    auto bluetooth = started();
    const HDEVNOTIFY first = system_->radio_notification(kRadioPath);
    const HDEVNOTIFY second = system_->radio_notification(kSecondRadioPath);
    // Address 1 stays connected through the first radio, 2 through the second, and 3 connects and
    // then disconnects through the first. Removing the first radio must raise disconnects for 1
    // only.
    const std::uint64_t on_first = 1, on_second = 2, left_first = 3;
    system_->send_l2cap_event(first, on_first, kHidInterruptPsm, true);
    system_->send_l2cap_event(second, on_second, kHidInterruptPsm, true);
    system_->send_l2cap_event(first, left_first, kHidInterruptPsm, true);
    system_->send_l2cap_event(first, left_first, kHidInterruptPsm, false);
    DeviceLog log1, log2, log3;
    log1.watch(bluetooth->find_device(on_first));
    log2.watch(bluetooth->find_device(on_second));
    log3.watch(bluetooth->find_device(left_first));
    RadioLog radios;
    // Subscribed after start, so the earlier arrivals are not logged and only the removal is
    // expected.
    radios.subscribe(bluetooth, portix::immediate_executor());

    system_->unplug_radio(kRadioPath);
    host_->sync();
    EXPECT_EQ(log1.events(), (Strings{"fast-disconnect", "disconnect"}));
    EXPECT_TRUE(log2.events().empty());
    EXPECT_TRUE(log3.events().empty());
    EXPECT_EQ(radios.events(), Strings{"removal " + kRadioId});
    EXPECT_TRUE(bluetooth->has_radio(kSecondRadioId));
}

TEST_F(BluetoothMicrosoftBusTest, ConnectionStateComesFromEveryOpenRadio) {
    add_radio();
    auto bluetooth = started();
    bool connected = false;
    std::string radio = "x";
    std::string name;
    system_->set_bluetooth_device(kRadioPath, kAddress, {true, true, L"Rally Wheel"});
    // The query fills connected, the radio id and the name; radio starts as "x" to show that it is
    // overwritten.
    EXPECT_TRUE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, &radio, &name));
    EXPECT_TRUE(connected);
    EXPECT_EQ(radio, kRadioId);
    EXPECT_EQ(name, "Rally Wheel");
    // A classic device its radio does not remember counts as not connected.
    system_->set_bluetooth_device(kRadioPath, kAddress, {true, false, L"Rally Wheel"});
    // With the second field false, an interface 2 query reports not connected and clears radio to
    // empty, while the interface 3 query below still reports connected. A null name pointer is
    // accepted.
    EXPECT_TRUE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, &radio, nullptr));
    EXPECT_FALSE(connected);
    EXPECT_EQ(radio, "");
    EXPECT_TRUE(bluetooth->get_connect_state_via_bgdi(kAddress, 3, &connected, &radio, nullptr));
    EXPECT_TRUE(connected);

    // A failing radio makes the query fail with the Win32 code kept in sys. The bus also stores
    // the error as unreported, along with the name of the call that failed.
    system_->fail_radio(kRadioPath, ERROR_GEN_FAILURE);
    EXPECT_FALSE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, &radio, nullptr));
    auto status = portix::last_error_status();
    EXPECT_EQ(status.code, portix::ErrorCode::CannotGetBluetoothDeviceInfo);
    EXPECT_EQ(status.sys, static_cast<std::uint32_t>(ERROR_GEN_FAILURE));
    std::string source;
    EXPECT_EQ(bus_->last_unreported_error(&source).code,
              portix::ErrorCode::CannotGetBluetoothDeviceInfo);
    EXPECT_EQ(source, "get_connect_state_via_bgdi");

    // A missing Bluetooth library fails with DynamicLinkError and is stored under the exception
    // source.
    system_->fail_bluetooth_library(true);
    EXPECT_FALSE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, &radio, nullptr));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::DynamicLinkError);
    bus_->last_unreported_error(&source);
    EXPECT_EQ(source, "update_connect_state exception");
}

TEST_F(BluetoothMicrosoftBusTest, WithoutARadioTheStackIsNotAsked) {
    auto bluetooth = started();
    bool connected = true;
    // With no radio open, the answer is false with NoBluetoothRadio, and the stack is never
    // queried.
    EXPECT_FALSE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, nullptr, nullptr));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::NoBluetoothRadio);
    EXPECT_EQ(system_->bluetooth_queries(), 0);
}

TEST_F(BluetoothMicrosoftBusTest, VerifyPairingAsksOnlyAnOpenRadio) {
    // unknown: true, with status and radio untouched; not open: false with NoBluetoothRadio;
    // remembered: true with the radio kept; forgotten: true with the radio cleared; stack or
    // library failure: false with the error stored under the reported source.
    struct Case {
        const char* what;
        std::string radio;
        bool remembered;
        DWORD radio_error;
        bool library_missing;
        bool answer;
        portix::ErrorCode code;
        std::string radio_after;
        const char* reported;
    } cases[] = {
        {"unknown", "unknown", true, 0, false, true, portix::ErrorCode::Failure, "unknown", ""},
        {"not open", kSecondRadioId, true, 0, false, false, portix::ErrorCode::NoBluetoothRadio,
         kSecondRadioId, ""},
        {"remembered", kRadioId, true, 0, false, true, portix::ErrorCode::Success, kRadioId, ""},
        {"forgotten", kRadioId, false, 0, false, true, portix::ErrorCode::Success, "", ""},
        {"stack fails", kRadioId, true, ERROR_GEN_FAILURE, false, false,
         portix::ErrorCode::CannotGetBluetoothDeviceInfo, kRadioId, "verify_pairing"},
        {"library missing", kRadioId, true, 0, true, false, portix::ErrorCode::DynamicLinkError,
         kRadioId, "verify_pairing exception"},
    };
    add_radio();
    auto bluetooth = started();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        system_->set_bluetooth_device(kRadioPath, kAddress, {false, c.remembered, std::wstring()});
        system_->fail_radio(kRadioPath, c.radio_error);
        system_->fail_bluetooth_library(c.library_missing);
        const int queries = system_->bluetooth_queries();
        // Preset so that a case which leaves the status untouched can be told apart; the unknown
        // case expects Failure back.
        portix::set_last_error_code(portix::ErrorCode::Failure);
        std::string radio = c.radio;
        EXPECT_EQ(bluetooth->verify_pairing(kAddress, radio, 2), c.answer);
        EXPECT_EQ(portix::last_error_status().code, c.code);
        EXPECT_EQ(radio, c.radio_after);
        // For a radio the bus does not ask, the stack query count must not move.
        if (c.radio == "unknown" || c.radio == kSecondRadioId) {
            EXPECT_EQ(system_->bluetooth_queries(), queries);
        }
        std::string source;
        bus_->last_unreported_error(&source);
        // Checked only when a source is expected, since other cases may leave a source from an
        // earlier case in place.
        if (*c.reported != '\0') {
            EXPECT_EQ(source, c.reported);
        }
    }
}

// ---- the registry ----

constexpr const char* kBthEnum = "SYSTEM\\CurrentControlSet\\Enum\\BTHENUM";
constexpr const char* kBthLe = "SYSTEM\\CurrentControlSet\\Enum\\BTHLEDevice";
const std::string kClassicService = "{00001124-0000-1000-8000-00805f9b34fb}_VID&00022e4b_PID&1a01";
// Lowered HID interface key whose instance segment begins with the ParentIDPrefix written below;
// that shared prefix is how the bus links the key to the registry instance.
const std::string kClassicKey = "\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&00022e4b_"
                                "pid&1a01#9&2b7e1a&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const std::string kLeService = "{00001812-0000-1000-8000-00805f9b34fb}_Dev_VID&022e4b_PID&1a01_"
                               "REV&0001_C8A1B2C3D4E5";
const std::string kLeKey = "\\\\?\\hid#{00001812-0000-1000-8000-00805f9b34fb}_dev_vid&022e4b_pid&"
                           "1a01_rev&0001_c8a1b2c3d4e5#9&3c4d5e&0&0000#{4d1e55b2-f16f-11cf-88cb-"
                           "001111000030}";

// The bus walks the classic enum subtree, matches the key's instance against each ParentIDPrefix
// and reads the address under Device Parameters. The device it returns is the same object that
// find_device returns, and every registry key it opened is closed again.
TEST_F(BluetoothMicrosoftBusTest, ClassicDeviceIsFoundThroughTheParentIdPrefixOfItsInstance) {
    auto& registry = system_->registry();
    const std::string instance = std::string(kBthEnum) + "\\" + kClassicService + "\\8&1F0E&0&X";
    registry.set_string(instance, "ParentIDPrefix", "9&2b7e1a&0");
    registry.set_qword(instance + "\\Device Parameters", "BluetoothAddress", kAddress);
    auto bluetooth = this->bluetooth();
    ASSERT_NE(bluetooth, nullptr);
    auto device = bluetooth->device(kClassicKey);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->transport(), 2);
    EXPECT_EQ(device->id(), "0011:22:AABBCC");
    EXPECT_EQ(device,
              std::static_pointer_cast<portix::IBluetoothDevice>(bluetooth->find_device(kAddress)));
    EXPECT_EQ(registry.open_keys(), 0);
}

TEST_F(BluetoothMicrosoftBusTest, LowEnergyDeviceIsFoundByItsAddressValueOrItsServiceKeyName) {
    // For each case the system is replaced and the bus remade. With a BluetoothAddress value the
    // id comes from it; without one it comes from the service name's trailing C8A1B2C3D4E5, giving
    // "C8A1:B2:C3D4E5".
    for (bool address_value : {true, false}) {
        SCOPED_TRACE(address_value);
        system_ = std::make_shared<FakeWin32System>();
        auto& registry = system_->registry();
        const std::string service = std::string(kBthLe) + "\\" + kLeService;
        registry.set_string(service + "\\7&A1&0&C8A1B2C3D4E5", "ParentIDPrefix", "9&3c4d5e&0");
        registry.add_key(service + "\\7&A1&0&C8A1B2C3D4E5\\Device Parameters");
        if (address_value) {
            registry.set_qword(service + "\\7&A1&0&C8A1B2C3D4E5\\Device Parameters",
                               "BluetoothAddress", kAddress);
        }
        make_bus();
        auto device = present(bluetooth(), "the classic Bluetooth bus")->device(kLeKey);
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->transport(), 3);
        EXPECT_EQ(device->id(), address_value ? "0011:22:AABBCC" : "C8A1:B2:C3D4E5");
        bus_.reset();
    }
}

TEST_F(BluetoothMicrosoftBusTest, KeyThatMatchesNothingIsRememberedWithoutAnotherLookUp) {
    auto& registry = system_->registry();
    registry.set_string(std::string(kBthEnum) + "\\" + kClassicService + "\\8&1F0E&0&X",
                        "ParentIDPrefix", "9&2b7e1a&0");
    auto bluetooth = this->bluetooth();
    ASSERT_NE(bluetooth, nullptr);
    // This key's instance matches no ParentIDPrefix, so the lookup returns null. The miss is
    // remembered, and the repeated lookup below opens no registry key.
    const std::string key = "\\\\?\\hid#vid_2e4b&pid_1a01#sim#{4d1e55b2}";
    EXPECT_EQ(bluetooth->device(key), nullptr);
    const int opens = registry.opens();
    EXPECT_GT(opens, 0);
    EXPECT_EQ(bluetooth->device(key), nullptr);
    EXPECT_EQ(registry.opens(), opens);
}

TEST_F(BluetoothMicrosoftBusTest, EmptyParentIdPrefixMatchesNoKey) {
    auto& registry = system_->registry();
    const std::string instance = std::string(kBthEnum) + "\\" + kClassicService + "\\8&1F0E&0&X";
    // An empty prefix would be a leading part of every instance; the bus must still return null
    // for the key.
    registry.set_string(instance, "ParentIDPrefix", "");
    registry.set_qword(instance + "\\Device Parameters", "BluetoothAddress", kAddress);
    EXPECT_EQ(present(bluetooth(), "the classic Bluetooth bus")->device(kClassicKey), nullptr);
}

// ---- radios of device paths ----

TEST_F(BluetoothMicrosoftBusTest, RadioOfADevicePathIsItsThirdOrFourthAncestorsRadio) {
    // The interface node has a chain of ancestors NODE\1 to NODE\5, and the radio is exposed on
    // one of them. Only the third or fourth ancestor yields the radio.
    struct Case {
        int radio_generation; // the ancestor whose node exposes the radio
        bool found;
    } cases[] = {{2, false}, {3, true}, {4, true}, {5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radio_generation);
        system_ = std::make_shared<FakeWin32System>();
        // hid interface node -> ancestors 1 .. 5
        const std::wstring path = L"\\\\?\\HID#BT#1#{4d1e55b2}";
        std::wstring child = L"HID\\BT\\1";
        system_->add_device_interface(path, child);
        for (int generation = 1; generation <= 5; ++generation) {
            const std::wstring node = L"NODE\\" + std::to_wstring(generation);
            system_->add_device_node(child, node);
            child = node;
        }
        // The fifth ancestor gets an empty parent, which ends the chain.
        system_->add_device_node(child, std::wstring());
        add_radio(kRadioPath, L"NODE\\" + std::to_wstring(c.radio_generation));
        make_bus();
        auto bluetooth = started();
        EXPECT_EQ(bluetooth->radio_of_device_path("\\\\?\\hid#bt#1#{4d1e55b2}"),
                  c.found ? kRadioId : "");
        bus_.reset();
    }
}

// ---- records and answers the system gives are checked ----

TEST_F(BluetoothMicrosoftBusTest, CustomEventPayloadIsReadOnlyWithinTheRecord) {
    add_radio();
    auto bluetooth = started();
    const HDEVNOTIFY radio = system_->radio_notification(kRadioPath);
    // The payload is in memory, but the record says it ends before it.
    const DWORD cut = static_cast<DWORD>(offsetof(DEV_BROADCAST_HANDLE, dbch_data) + 4);
    system_->send_l2cap_event(radio, kAddress, kHidInterruptPsm, true, cut);
    EXPECT_EQ(bluetooth->find_device(kAddress), nullptr);
    system_->send_l2cap_event(radio, kAddress, kHidInterruptPsm, true);
    EXPECT_NE(bluetooth->find_device(kAddress), nullptr);
}

TEST_F(BluetoothMicrosoftBusTest, EventsOnHandlesOfNoRadioAreIgnored) {
    add_radio();
    system_->add(FakeHidCollection::vxp(kWheelPath, kVendor, kProduct));
    auto bluetooth = started();
    auto wheel = device(kWheelId);
    ASSERT_TRUE(wheel->open());
    HDEVNOTIFY wheel_note = nullptr;
    // Picks the notification that belongs to the opened wheel's handle rather than to the radio.
    for (const auto& [note, file] : system_->handle_notifications()) {
        if (note != system_->radio_notification(kRadioPath)) {
            wheel_note = note;
        }
    }
    ASSERT_NE(wheel_note, nullptr);
    // Both event kinds arrive on a handle that is not a radio, so neither may create a device.
    system_->send_l2cap_event(wheel_note, kAddress, kHidInterruptPsm, true);
    system_->send_radio_in_range(wheel_note, kOtherAddress, 0x00020020, 0);
    EXPECT_EQ(bluetooth->find_device(kAddress), nullptr);
    EXPECT_EQ(bluetooth->find_device(kOtherAddress), nullptr);
    wheel->close();
}

TEST_F(BluetoothMicrosoftBusTest, RadioDetailSizesFromTheSystemAreChecked) {
    const std::wstring paths[] = {L"\\\\?\\BTH#HUGE", L"\\\\?\\BTH#TINY", L"\\\\?\\BTH#TRUE"};
    // The first two radios claim a detail size far too large and one too small, and both are
    // skipped. The third, given 0, is kept.
    const DWORD lies[] = {0x7FFFFFF0, 2, 0};
    for (int i = 0; i < 3; ++i) {
        add_radio(paths[i], std::wstring());
        system_->lie_about_radio_detail_size(paths[i], lies[i]);
    }
    auto bluetooth = started();
    EXPECT_FALSE(bluetooth->has_radio("\\\\?\\bth#huge"));
    EXPECT_FALSE(bluetooth->has_radio("\\\\?\\bth#tiny"));
    EXPECT_TRUE(bluetooth->has_radio("\\\\?\\bth#true"));
}

TEST_F(BluetoothMicrosoftBusTest, FailedRadioRegistrationReportsTheWindowThreadsError) {
    add_radio();
    // When notification registration fails, the radio is not kept and its handle is closed. The
    // error is stored with the arrival source, the failing call as detail and the Win32 code in
    // sys.
    system_->fail_handle_registrations(ERROR_ACCESS_DENIED);
    auto bluetooth = started();
    EXPECT_FALSE(bluetooth->has_radio(kRadioId));
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 0);
    std::string source;
    auto status = bus_->last_unreported_error(&source);
    EXPECT_EQ(source, "BluetoothMicrosoftBus::onRadioArrival");
    EXPECT_EQ(status.code, portix::ErrorCode::Win32PnPFailure);
    EXPECT_STREQ(status.detail, "registerDeviceNotificationAndTakeOwnershipOfHandle");
    EXPECT_EQ(status.sys, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
}

TEST_F(BluetoothMicrosoftBusTest, RadioHandleClosedByTheHidBusIsNotAskedAgain) {
    add_radio();
    auto bluetooth = started();
    system_->set_bluetooth_device(kRadioPath, kAddress, {true, true, L"Wheel"});
    // The radio's removal is being queried: the HID bus closes the handle
    // so that Windows can remove the radio; its removal comes later.
    system_->send_handle_event(DBT_DEVICEQUERYREMOVE, system_->radio_notification(kRadioPath),
                               system_->radio_handle(kRadioPath));
    bool connected = true;
    // After the query-remove closed the handle, both queries fail with NoBluetoothRadio, and no
    // stack query reaches the closed handle.
    EXPECT_FALSE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, nullptr, nullptr));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::NoBluetoothRadio);
    std::string radio = kRadioId;
    EXPECT_FALSE(bluetooth->verify_pairing(kAddress, radio, 2));
    EXPECT_EQ(system_->stale_bluetooth_queries(), 0);
}

TEST_F(BluetoothMicrosoftBusTest, DestroyingTheHidBusStopsWatchingTheRadios) {
    add_radio();
    auto bluetooth = started();
    ASSERT_EQ(system_->open_radio_handles(kRadioPath), 1);
    bus_.reset(); // the Bluetooth bus outlives it
    // Destroying the HID bus closes the radio handles and unregisters their notifications. The
    // Bluetooth bus still held here then answers false without touching a stale handle.
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 0);
    EXPECT_TRUE(system_->handle_notifications().empty());
    bool connected = false;
    EXPECT_FALSE(bluetooth->get_connect_state_via_bgdi(kAddress, 2, &connected, nullptr, nullptr));
    EXPECT_EQ(system_->stale_bluetooth_queries(), 0);
}

TEST_F(BluetoothMicrosoftBusTest, RadioArrivingAfterTheHidBusLeftIsNotKeptOpen) {
    auto bluetooth = started();
    bus_.reset();
    add_radio();
    // An arrival after the HID bus is gone fails with ShuttingDown and leaves no handle open.
    bluetooth->onRadioArrival(kRadioId);
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::ShuttingDown);
    EXPECT_EQ(system_->open_radio_handles(kRadioPath), 0);
    EXPECT_FALSE(bluetooth->has_radio(kRadioId));
}

// Only the low six bytes are printed, as two, one and three bytes in uppercase hex. In
// 0xFFFF0A0B0C0D0E0F the top FFFF is dropped, giving "0A0B:0C:0D0E0F".
TEST(BluetoothAddressText, SixBytesMostSignificantFirst) {
    EXPECT_EQ(portix::BluetoothMicrosoftBus::address_text(0x001122AABBCC), "0011:22:AABBCC");
    EXPECT_EQ(portix::BluetoothMicrosoftBus::address_text(0xFFFF0A0B0C0D0E0F), "0A0B:0C:0D0E0F");
}

} // namespace
} // namespace ffbtest::windows
