#pragma once

#include <string>

namespace portix {
class IDevice;
}

namespace Norv::Portix {

// Tells whether a library device and a DirectInput HID interface belong to
// the same wheel.
class IWheelPairing {
public:
    virtual ~IWheelPairing() = default;
    virtual bool same_wheel(portix::IDevice& device, const std::wstring& interface_path) = 0;
};

} // namespace Norv::Portix
