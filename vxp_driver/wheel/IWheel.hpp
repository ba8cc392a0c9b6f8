#pragma once

#include "core/future.hpp"
#include "core/make_ready_future.hpp"
#include "support/EscapeCommands.hpp"
#include "vxp_driver/directinput/DisplayLayout.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace Norv::Portix {

// One wheel as the driver thread's message handlers drive it. Every
// operation returns whether the wheel did it; the handlers drop the result.
class IWheel {
public:
    using EscapeCommands = Wheel::EscapeCommands;

    virtual ~IWheel() = default;

    virtual bool resetAllEffects() = 0;
    virtual bool updateEffect(std::uint32_t handle) = 0;
    virtual bool updateEffectState(std::uint32_t handle) = 0;
    // The same two without waiting for the wheel's answers: the future is
    // ready once the wheel has answered every request sent (or they failed).
    // A wheel that cannot send without waiting does the work here and hands
    // back a ready future.
    virtual portix::future<void> sendEffectUpdate(std::uint32_t handle) {
        updateEffect(handle);
        return portix::make_ready_future();
    }
    virtual portix::future<void> sendEffectState(std::uint32_t handle) {
        updateEffectState(handle);
        return portix::make_ready_future();
    }
    virtual bool destroyEffect(std::uint32_t handle) = 0;
    // Gain 0 to 10000.
    virtual bool setGlobalGain(std::uint32_t gain) = 0;
    virtual bool setWheelAperture(std::uint32_t range) = 0;
    // The rotation range, or why there is none.
    virtual std::variant<std::uint32_t, std::string> getWheelAperture() = 0;

    virtual bool playLeds(const EscapeCommands::Rpm& rpm) = 0;
    virtual bool setLedsDirect(std::uint8_t kind, const std::vector<std::uint32_t>& values) = 0;
    // Called on DirectInput's threads as well as the driver thread.
    virtual std::optional<EscapeCommands::LedCaps> ledCaps() = 0;

    virtual bool displayIsSupported() = 0;
    virtual bool displaySetIdle() = 0;
    virtual bool displayIsLayoutSupported(DisplayLayout layout) = 0;
    virtual bool displaySetLayoutA() = 0;
    virtual bool displaySetLayoutB() = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutC& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutD& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutE& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutF& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutG& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutH& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutI& layout) = 0;
    virtual bool displaySetLayout(const EscapeCommands::LayoutJ& layout) = 0;
};

} // namespace Norv::Portix
