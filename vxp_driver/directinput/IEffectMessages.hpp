#pragma once

#include <cstdint>

namespace Norv::DirectInput {

// What an effect store tells the driver thread; every message names the
// device by its serial number. Posting never waits for the thread.
class IEffectMessages {
public:
    virtual ~IEffectMessages() = default;

    virtual void postResetAllEffects(std::uint32_t serial) = 0;
    virtual void postUpdateEffect(std::uint32_t serial, std::uint32_t handle) = 0;
    virtual void postUpdateEffectState(std::uint32_t serial, std::uint32_t handle) = 0;
    virtual void postDestroyEffect(std::uint32_t serial, std::uint32_t handle) = 0;
};

} // namespace Norv::DirectInput
