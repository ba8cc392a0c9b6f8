#pragma once

#include "support/EscapeCommands.hpp"
#include "vxp_driver/messages/Base.hpp"

#include <memory>

namespace Norv::Message::Led {

// The RPM values to show on a wheel's LEDs; the newest replaces a queued one.
class Play final : public Base {
public:
    static constexpr std::uint32_t Id = id_of(MessageId::LedPlay);

    Play(std::uint32_t serial, std::unique_ptr<Wheel::EscapeCommands::Rpm> rpm)
        : Base(Id), serial_(serial), rpm_(std::move(rpm)) {}

    std::uint32_t serial() const { return serial_; }
    // Hands the record over; empty afterwards.
    std::unique_ptr<Wheel::EscapeCommands::Rpm> take_rpm() { return std::move(rpm_); }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_;
    }
    std::optional<SettingOfWheel> sets() const override {
        return SettingOfWheel{serial_, WheelSetting::Leds};
    }

private:
    const std::uint32_t serial_;
    std::unique_ptr<Wheel::EscapeCommands::Rpm> rpm_;
};

} // namespace Norv::Message::Led
