#pragma once
// The HID headers of mingw-w64 have no C++ linkage guard and need windows.h
// first; include them only through this file.
// clang-format off
#include <windows.h>

extern "C" {
#include <hidsdi.h>
#include <hidpi.h>
}
// clang-format on
