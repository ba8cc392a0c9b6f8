#pragma once
// The classic Bluetooth declarations of mingw-w64 (bluetoothapis.h brings
// bthdef.h), after windows.h as they need, plus the interface class and the
// custom device-change events the Bluetooth bus compares. The GUIDs are
// spelled out here so that no translation unit needs initguid.h or a GUID
// library for them.
// clang-format off
#include <windows.h>
#include <bluetoothapis.h>
// clang-format on

namespace platform {

// Device interfaces of the Bluetooth radios.
inline constexpr GUID kBluetoothRadioInterface = {
    0x0850302A, 0xB344, 0x4FDA, {0x9B, 0xE9, 0x90, 0x57, 0x6B, 0x8D, 0x46, 0xF0}};

// Custom events (DBT_CUSTOMEVENT) on a radio's handle notification.
inline constexpr GUID kBluetoothHciEvent = {
    0xFC240062, 0x1541, 0x49BE, {0xB4, 0x63, 0x84, 0xC4, 0xDC, 0xD7, 0xBF, 0x7F}};
// Carries a BTH_L2CAP_EVENT_INFO.
inline constexpr GUID kBluetoothL2capEvent = {
    0x7EAE4030, 0xB709, 0x4AA8, {0xAC, 0x55, 0xE9, 0x53, 0x82, 0x9C, 0x9D, 0xAA}};
// Carries a BTH_RADIO_IN_RANGE.
inline constexpr GUID kBluetoothRadioInRange = {
    0xEA3B5B82, 0x26EE, 0x450E, {0xB0, 0xD8, 0xD2, 0x6F, 0xE3, 0x0A, 0x38, 0x69}};

} // namespace platform
