// The Bluetooth buses of the HID bus. Alone in its file, so that only a
// program that makes a HID bus links them.

#include "Windows/manager/StandardBuses.hpp"

#include "Windows/bluetooth/BluetoothMicrosoftBus.hpp"
#include "Windows/bluetooth/GattBus.hpp"
#include "Windows/winrt/WinRTBluetoothBus.hpp"

#include <utility>

namespace portix {

Win32BusOptions with_standard_buses(Win32BusOptions options) {
    if (!options.make_classic_bus) {
        options.make_classic_bus = [](std::shared_ptr<Win32Bus> bus, bool enabled) {
            return std::make_shared<BluetoothMicrosoftBus>(bus, enabled);
        };
    }
    if (!options.make_gatt_bus) {
        options.make_gatt_bus = [](std::shared_ptr<Win32Bus> bus) {
            return std::make_shared<GattBus>(bus);
        };
    }
    if (!options.make_runtime_bus) {
        options.make_runtime_bus = [](std::shared_ptr<Win32Bus> bus, bool watch_le) {
            return std::make_shared<WinRTBluetoothBus>(std::move(bus), watch_le);
        };
    }
    return options;
}

} // namespace portix
