/*
 * Message kinds that name one effect on one wheel by the wheel's serial and the effect's handle;
 * the three aliases are update, state update and destroy. None of them reports a wheel setting,
 * since sets() keeps the base answer of none.
 */
#pragma once

#include "vxp_driver/messages/Base.hpp"

namespace Norv::Message::ForceFeedback {

// Work on one effect of one wheel.
template <std::uint32_t Id>
class DeviceIdAndEffectId final : public Base {
public:
    DeviceIdAndEffectId(std::uint32_t serial, std::uint32_t handle)
        : Base(Id), serial_(serial), handle_(handle) {}

    std::uint32_t serial() const { return serial_; }
    std::uint32_t handle() const { return handle_; }
    // Two queued messages are equal, and so replace each other, only when kind, id, serial and
    // handle all match; the same effect on another wheel stays queued.
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_ && kind->handle_ == handle_;
    }

private:
    const std::uint32_t serial_;
    const std::uint32_t handle_;
};

using UpdateEffect = DeviceIdAndEffectId<id_of(MessageId::UpdateEffect)>;
using UpdateEffectState = DeviceIdAndEffectId<id_of(MessageId::UpdateEffectState)>;
using DestroyEffect = DeviceIdAndEffectId<id_of(MessageId::DestroyEffect)>;

} // namespace Norv::Message::ForceFeedback
