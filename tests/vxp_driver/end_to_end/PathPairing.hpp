// Pairs a library device with the DirectInput interface whose path names the
// same device: the simulated system has no device tree to walk, and the
// library keeps device paths lower-case.
#pragma once

#include "device/interfaces/IDevice.hpp"
#include "vxp_driver/wheel/IWheelPairing.hpp"

#include <string>

namespace ffbtest::vxp {

class PathPairing : public Norv::Portix::IWheelPairing {
public:
    bool same_wheel(portix::IDevice& device, const std::wstring& interface_path) override {
        std::string path;
        for (const wchar_t c : interface_path) {
            if (c > 0x7F) {
                return false;
            }
            path.push_back(static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c));
        }
        return path == device.hardware_id();
    }
};

} // namespace ffbtest::vxp
