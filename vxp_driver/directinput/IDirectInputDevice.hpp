#pragma once

#include "vxp_driver/directinput/DeviceInfo.hpp"

#include <cstdint>

namespace Norv::DirectInput {

class EffectStore;

// A device DirectInput announced, as the driver thread sees it: its serial
// number, its identity and its effects.
class IDirectInputDevice {
public:
    virtual ~IDirectInputDevice() = default;

    virtual std::uint32_t serial_number() const = 0;
    virtual DeviceInfo info() const = 0;
    virtual EffectStore& effects() = 0;
    // The same device: serial number, external id, interface path and
    // instance GUID all equal.
    virtual bool same_device(const IDirectInputDevice& other) const = 0;
};

} // namespace Norv::DirectInput
