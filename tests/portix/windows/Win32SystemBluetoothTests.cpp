// The real system-call layer on a system without Bluetooth radios (Wine):
// the classic Bluetooth bus starts, finds no radio and answers so, cleanly,
// without calling into the stack (Wine's bthprops.cpl only has stubs that
// end the process).
#include "Windows/bluetooth/BluetoothMicrosoftBus.hpp"
#include "Windows/bluetooth/BluetoothMicrosoftDevice.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "Windows/hid/Win32System.hpp"
#include "Windows/manager/StandardBuses.hpp"
#include "core/LastError.hpp"
#include "tests/sim/FakeDeviceManager.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace ffbtest::windows {
namespace {

// Reads the first subkey of the control set through the wrapper. length goes in as the buffer's
// size in chars and must come back as the number of chars written, without the terminator, which
// the strlen check confirms.
TEST(Win32SystemBluetooth, RegistryWithoutBluetoothEnumeratorsIsReadWithoutError) {
    portix::Win32System system;
    HKEY key = nullptr;
    ASSERT_EQ(system.RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet", 0,
                                   KEY_ENUMERATE_SUB_KEYS, &key),
              ERROR_SUCCESS);
    char name[257] = {};
    DWORD length = sizeof(name);
    EXPECT_EQ(system.RegEnumKeyExA(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(length, std::strlen(name));
    EXPECT_EQ(system.RegCloseKey(key), ERROR_SUCCESS);
}

// Classic Bluetooth is switched on in the fake host's options, so the standard buses are expected
// to put a BluetoothMicrosoftBus first in bluetooth_buses(). at(0) throws std::out_of_range if
// that list is empty, and the cast gives null if the first bus is of another type.
TEST(Win32SystemBluetooth, ClassicBusOnTheRealSystemAnswersNoRadio) {
    auto host = std::make_shared<ffbtest::FakeDeviceManager>();
    host->set_config_value(portix::ConfigItem::BluetoothClassic, true);
    auto bus = portix::Win32Bus::create(host, {}, portix::with_standard_buses());
    auto bluetooth =
        std::dynamic_pointer_cast<portix::BluetoothMicrosoftBus>(bus->bluetooth_buses().at(0));
    ASSERT_NE(bluetooth, nullptr);
    // Asked before ensure_started, the bus answers null for a device path it has never seen.
    EXPECT_EQ(bluetooth->device("\\\\?\\hid#{00001124-0000-1000-8000-00805f9b34fb}_vid&1#x"),
              nullptr);
    // Starting succeeds even with no radio, and the missing radio only shows in the calls that
    // follow.
    ASSERT_TRUE(bluetooth->ensure_started());
    EXPECT_FALSE(bluetooth->has_radio("unknown"));
    bool connected = true;
    EXPECT_FALSE(
        bluetooth->get_connect_state_via_bgdi(0x001122AABBCC, 2, &connected, nullptr, nullptr));
    // The failed query leaves NoBluetoothRadio in the last-error status, so a caller can tell
    // missing hardware apart from a plain Failure.
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::NoBluetoothRadio);
    // Dereferenced without a check, so the test relies on device_for_address answering an object
    // even when there is no radio.
    auto device = bluetooth->device_for_address(0x001122AABBCC, 2);
    std::string radio = "\\\\?\\usb#vid_2e4b&pid_1c01#1#{0850302a-b344-4fda-9be9-90576b8d46f0}";
    // Pairing cannot be verified without a radio, and the same error code is recorded.
    EXPECT_FALSE(device->verify_pairing(radio));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::NoBluetoothRadio);
    EXPECT_EQ(device->name(), "");
    // A path with no radio behind it maps to an empty radio path rather than an error.
    EXPECT_EQ(bluetooth->radio_of_device_path("\\\\?\\hid#none#1#{4d1e55b2}"), "");
}

} // namespace
} // namespace ffbtest::windows
