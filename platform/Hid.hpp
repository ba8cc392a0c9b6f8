#pragma once
// The HID headers of mingw-w64 have no C++ linkage guard; include them only
// through this file.
#include <windows.h>

extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
