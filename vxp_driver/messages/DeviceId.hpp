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
        if constexpr (Id == 16 || Id == 27 || Id == 28) {
            return SettingOfWheel{serial_, WheelSetting::Display};
        }
        return std::nullopt;
    }

private:
    const std::uint32_t serial_;
};

using ResetAllEffects = DeviceId<5>;
using DisplaySetIdle = DeviceId<16>;
using DisplaySetLayoutA = DeviceId<27>;
using DisplaySetLayoutB = DeviceId<28>;

} // namespace Norv::Message
