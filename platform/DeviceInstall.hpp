#pragma once
// Device installation, configuration manager and device-broadcast headers of
// mingw-w64, in the order they need (windows.h first), plus the HID headers.
// clang-format off
#include "platform/Hid.hpp"
#include <setupapi.h>
#include <cfgmgr32.h>
#include <devpropdef.h>
#include <dbt.h>
// clang-format on

namespace platform {

// The two device properties the HID transport reads, spelled out here so that
// no translation unit has to define every key of devpkey.h.
inline constexpr DEVPROPKEY kDevicePropertyEnumeratorName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 24};
inline constexpr DEVPROPKEY kDevicePropertyInstanceId = {
    {0x78c34fc8, 0x104a, 0x4aca, {0x9e, 0xa4, 0x52, 0x4d, 0x52, 0x99, 0x6e, 0x57}}, 256};

} // namespace platform
