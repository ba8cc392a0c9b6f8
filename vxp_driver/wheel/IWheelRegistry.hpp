#pragma once

#include "core/safe_executor.hpp"
#include "vxp_driver/directinput/IDirectInputDevice.hpp"
#include "vxp_driver/wheel/IWheel.hpp"

#include <cstdint>
#include <memory>

namespace portix {
class IDevice;
}

namespace Norv::Portix {

// The wheels the driver thread knows: DirectInput devices paired with the
// library's devices of the same wheel. Lookups may come from any thread; the
// other operations run on the driver thread.
class IWheelRegistry {
public:
    virtual ~IWheelRegistry() = default;

    // The wheel paired with the DirectInput device of that serial number.
    virtual std::shared_ptr<IWheel> findWheel(std::uint32_t serial) = 0;

    virtual void
    addDirectInputDevice(const std::shared_ptr<DirectInput::IDirectInputDevice>& device) = 0;
    virtual void
    removeDirectInputDevice(const std::shared_ptr<DirectInput::IDirectInputDevice>& device) = 0;
    // `events` is where new wheels receive their expired-force events.
    virtual void addPortixDevice(const std::shared_ptr<portix::IDevice>& device,
                                 const portix::safe_executor& events) = 0;
    virtual void removePortixDevice(const std::shared_ptr<portix::IDevice>& device) = 0;
};

} // namespace Norv::Portix
