#pragma once

#include "Windows/hid/IWin32System.hpp"

#include <string>

namespace portix {

// The lower-case instance id of a device node; empty when it cannot be read.
std::string device_instance_id(IWin32System& system, DEVINST node);
// The instance id of the device that owns an interface path; empty on failure.
std::string device_id_of_interface_path(IWin32System& system, const std::string& path);
// The instance id of the parent node of the device that owns an interface
// path (shared by all collections of one device); empty on failure.
std::string parent_id_of_interface_path(IWin32System& system, const std::string& path);
// The instance id of the parent of a device; the argument itself on failure.
std::string parent_device_id(IWin32System& system, const std::string& instance_id);
// The lower-case path of an interface of a device-information set; empty
// when its detail record cannot be read.
std::string read_interface_path(IWin32System& system, HDEVINFO set,
                                SP_DEVICE_INTERFACE_DATA& interface_data);
// The lower-case path of the first present interface of `interface_class`
// that the device `instance_id` exposes; empty when it has none.
std::string interface_path_of_device(IWin32System& system, const std::string& instance_id,
                                     const GUID& interface_class);

} // namespace portix
