#pragma once

#include "support/IDeviceTree.hpp"

#include <windows.h>

#include <cfgmgr32.h>

#include <span>
#include <string>
#include <string_view>

namespace Norv {

// Hardware ids are given without their bus prefix: "VID_xxxx&PID_xxxx".

// Removes every device (of any class, present or not) that has a hardware id
// beginning with prefix (case-sensitive). False only when the devices cannot
// be listed.
bool remove_devices_by_hardware_id_prefix(IDeviceTree& tree, const GUID& device_class,
                                          std::wstring_view prefix);
bool remove_devices_by_hardware_id_prefix(const GUID& device_class, std::wstring_view prefix);

// Removes the HID and then the USB devices of each id in turn.
void remove_devices_with_hardware_ids(IDeviceTree& tree, std::span<const std::wstring> ids);
void remove_devices_with_hardware_ids(std::span<const std::wstring> ids);

// Deletes the current user's OEM joystick entry of each id; always true.
bool delete_user_oem_joystick_keys(std::span<const std::wstring> ids);

CONFIGRET reenumerate_device_tree(IDeviceTree& tree);
CONFIGRET reenumerate_device_tree();

// Points the existing "OEMForceFeedback" binding of each id at clsid; an id
// without such a binding is left alone.
void write_oem_force_feedback_clsid(const CLSID& clsid, std::span<const std::wstring> ids);

} // namespace Norv
