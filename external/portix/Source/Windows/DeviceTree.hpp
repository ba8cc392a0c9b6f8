#pragma once

#include "Windows/IWin32System.hpp"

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

} // namespace portix
