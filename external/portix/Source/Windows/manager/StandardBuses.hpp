#pragma once

#include "Windows/hid/Win32Bus.hpp"

namespace portix {

// `options` with the factories of the Bluetooth buses the HID bus attaches
// (the classic, GATT and runtime Bluetooth LE buses) that it leaves empty
// set to the real ones. The manager's system bus uses it, and so does any
// program that makes a Win32Bus of its own.
Win32BusOptions with_standard_buses(Win32BusOptions options = {});

} // namespace portix
