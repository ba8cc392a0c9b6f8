// The DirectInput records the driver is handed. One place for the include
// order and the version the headers are read for.
#pragma once

#ifndef DIRECTINPUT_VERSION
#define DIRECTINPUT_VERSION 0x0800
#endif
// clang-format off
#include <windows.h>
#include <dinput.h>
// clang-format on
