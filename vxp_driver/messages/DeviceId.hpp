#pragma once

#include "vxp_driver/messages/Base.hpp"

namespace Norv::Message {

// Work on one wheel that needs nothing but the device's serial number.
template <std::uint32_t Id>
class DeviceId final : public Base {
public:
    explicit DeviceId(std::uint32_t serial) : Base(Id), serial_(serial) {}

    std::uint32_t serial() const { return serial_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_;
    }
    std::optional<SettingOfWheel> sets() const override {
        // The idle screen and layouts A and B replace what the display shows.
        if constexpr (Id == id_of(MessageId::DisplaySetIdle) ||
                      Id == id_of(MessageId::DisplaySetLayoutA) ||
                      Id == id_of(MessageId::DisplaySetLayoutB)) {
            return SettingOfWheel{serial_, WheelSetting::Display};
        }
        return std::nullopt;
    }

private:
    const std::uint32_t serial_;
};

using ResetAllEffects = DeviceId<id_of(MessageId::ResetAllEffects)>;
using DisplaySetIdle = DeviceId<id_of(MessageId::DisplaySetIdle)>;
using DisplaySetLayoutA = DeviceId<id_of(MessageId::DisplaySetLayoutA)>;
using DisplaySetLayoutB = DeviceId<id_of(MessageId::DisplaySetLayoutB)>;

} // namespace Norv::Message
