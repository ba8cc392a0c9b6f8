#pragma once

#include "support/EscapeCommands.hpp"
#include "vxp_driver/directinput/DisplayLayout.hpp"
#include "vxp_driver/directinput/IEffectMessages.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace Norv::DirectInput {

// What a DirectInput device tells the driver thread, and asks it: the
// messages of its effect store, its gain and the wheel's escape commands.
// Every message names the device by its serial number. Posts never wait;
// a request waits for the thread's answer, at most the thread's request
// time-out, and answers false or nothing when none comes.
class IDeviceMessages : public IEffectMessages {
public:
    using Rpm = Wheel::EscapeCommands::Rpm;
    using LedConfig = Wheel::EscapeCommands::LedConfig;
    using LedCaps = Wheel::EscapeCommands::LedCaps;

    virtual void postUpdateGlobalGain(std::uint32_t serial, std::uint32_t gain) = 0;
    virtual void postPlayLed(std::uint32_t serial, std::unique_ptr<Rpm> rpm) = 0;
    virtual void postSetLedDirect(std::uint32_t serial, const LedConfig& config) = 0;
    virtual void postSetWheelAperture(std::uint32_t serial, std::uint32_t range) = 0;
    virtual void postDisplaySetIdle(std::uint32_t serial) = 0;
    virtual void postDisplaySetLayoutA(std::uint32_t serial) = 0;
    virtual void postDisplaySetLayoutB(std::uint32_t serial) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutC& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutD& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutE& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutF& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutG& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutH& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutI& layout) = 0;
    virtual void postDisplaySetLayout(std::uint32_t serial,
                                      const Wheel::EscapeCommands::LayoutJ& layout) = 0;

    virtual std::optional<std::uint32_t> requestWheelAperture(std::uint32_t serial) = 0;
    virtual bool requestDisplayIsSupported(std::uint32_t serial) = 0;
    virtual bool requestDisplayIsLayoutSupported(std::uint32_t serial,
                                                 Portix::DisplayLayout layout) = 0;

    // Answered on the calling thread, without a message.
    virtual std::optional<LedCaps> queryLedCaps(std::uint32_t serial) = 0;
};

} // namespace Norv::DirectInput
