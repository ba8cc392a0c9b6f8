#pragma once

#include <cstdint>

namespace portix {

// The device manager's boolean options. The table stores any value, so
// numbers outside this list are valid keys too.
enum class ConfigItem : std::int32_t {
    BluetoothClassic = 0,
    BluetoothLowEnergy = 1,
    BluetoothLeGatt = 2,
    BluetoothLePairing = 3,
    Unused4 = 4, // read by nothing
    BleScan = 5,
    Receivers = 6,
    UsbDevices = 7,
    GattTransportDisabled = 8,
    ReceiverReportQuirk = 9,
    ProductResponseCache = 10,
    BusyRetry = 11,
    InterprocessWriteLock = 12,
    ConfigurationCookie = 13,
    WindowsRuntimeBluetooth = 14,
    Unused15 = 15, // read by nothing
    FailOnSuspend = 16,
    LongReports = 17,
    FragmentWindow = 18,
};

} // namespace portix
