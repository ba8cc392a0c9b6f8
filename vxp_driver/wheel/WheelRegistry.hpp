#pragma once

#include "vxp_driver/wheel/IWheelPairing.hpp"
#include "vxp_driver/wheel/IWheelRegistry.hpp"
#include "vxp_driver/wheel/WheelDevice.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace Norv::Portix {

// The driver thread's wheels, in order of arrival. A wheel is made from
// whichever side arrives first, DirectInput's device or the library's, and
// the other side is tied to it when it passes the pairing test; a wheel left
// with neither side is dropped.
class WheelRegistry : public IWheelRegistry {
public:
    // Null: pairing by the Windows device tree.
    explicit WheelRegistry(std::shared_ptr<IWheelPairing> pairing = nullptr);

    std::shared_ptr<IWheel> findWheel(std::uint32_t serial) override;
    void
    addDirectInputDevice(const std::shared_ptr<DirectInput::IDirectInputDevice>& device) override;
    void removeDirectInputDevice(
        const std::shared_ptr<DirectInput::IDirectInputDevice>& device) override;
    void addPortixDevice(const std::shared_ptr<portix::IDevice>& device,
                         const portix::safe_executor& events) override;
    void removePortixDevice(const std::shared_ptr<portix::IDevice>& device) override;

    // The wrappers, for inspection.
    std::vector<std::shared_ptr<Device>> wheels() const;

private:
    // Under wheels_mutex_.
    void drop_empty();

    const std::shared_ptr<IWheelPairing> pairing_;
    mutable std::mutex wheels_mutex_; // guards wheels_
    std::vector<std::shared_ptr<Device>> wheels_;
};

} // namespace Norv::Portix
