#pragma once

#include "support/EscapeCommands.hpp"
#include "vxp_driver/directinput/DeviceInfo.hpp"
#include "vxp_driver/directinput/EffectStore.hpp"
#include "vxp_driver/directinput/IDeviceMessages.hpp"
#include "vxp_driver/directinput/IDirectInputDevice.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Norv::DirectInput {

// The driver's record of one device DirectInput announced: its identity and
// serial number, the gain and actuator switch DirectInput set, its effects,
// and its answers to the wheel's escape commands, each bound to the driver
// thread. Shared by the device list, the device messages and the wheel the
// driver thread pairs with it.
class Device : public IDirectInputDevice {
public:
    using Thread = IDeviceMessages;

    static constexpr std::uint32_t FullGain = 10000;

    Device(std::uint32_t serial, DeviceInfo info, std::weak_ptr<Thread> thread);
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    std::uint32_t serial_number() const override { return serial_; }
    DeviceInfo info() const override;
    // Lookups by identity without copying it.
    std::uint32_t external_id() const;
    bool has_interface_path(const std::wstring& path) const;
    EffectStore& effects() override { return effects_; }
    bool same_device(const IDirectInputDevice& other) const override;
    bool operator==(const Device& other) const { return same_device(other); }

    bool actuators_on() const { return actuators_on_.load(); }
    std::uint32_t gain() const { return gain_.load(); }

    // DirectInput announced the same interface path again.
    void update_info(DeviceInfo info);
    // Stored and sent to the wheel whatever the actuator switch.
    void set_gain(std::uint32_t gain);
    // Off sends gain 0 to the wheel and on the stored gain; the stored gain
    // stays.
    void set_actuators(bool on);
    // False for a null block or whatever the decoder refuses.
    bool escape(const DIEFFESCAPE* escape) const;

private:
    Wheel::EscapeCommands bind_escape_handlers();
    // The driver thread, when it still exists.
    std::shared_ptr<Thread> thread() const { return thread_.lock(); }

    const std::weak_ptr<Thread> thread_;
    // DirectInput's threads change these while the driver thread reads them.
    std::atomic<bool> actuators_on_{true};
    std::atomic<std::uint32_t> gain_{FullGain};
    const std::uint32_t serial_;
    mutable std::mutex identity_mutex_; // guards identity_
    DeviceInfo identity_;
    EffectStore effects_;
    const Wheel::EscapeCommands escape_handlers_;
};

} // namespace Norv::DirectInput
