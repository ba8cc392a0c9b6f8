#pragma once

#include "vxp_driver/wheel/IWheelPairing.hpp"

#include <string>

namespace Norv::Portix {

// Pairs by the Windows device tree: the library device's node and the HID
// interface's parent node share their parent. A side whose parent cannot be
// read pairs with nothing, not even with another such side.
class DeviceTreePairing : public IWheelPairing {
public:
    bool same_wheel(portix::IDevice& device, const std::wstring& interface_path) override;

    // The parent of the node with this instance id; empty when unknown.
    static std::wstring parent_of_instance(const std::wstring& instance_id);
    // The grandparent of the HID interface's node; empty when unknown.
    static std::wstring grandparent_of_interface(const std::wstring& interface_path);
};

} // namespace Norv::Portix
