/*
 * A message that carries raw LED values for one wheel: a one-byte kind and a list of values that
 * the message owns once it is built.
 */
#pragma once

#include "vxp_driver/messages/Base.hpp"

#include <cstdint>
#include <vector>

namespace Norv::Message::Led {

// LED values set one by one, as the wheel's LED format encodes them.
class Direct final : public Base {
public:
    static constexpr std::uint32_t Id = id_of(MessageId::LedDirect);

    Direct(std::uint32_t serial, std::uint8_t kind, std::vector<std::uint32_t> values)
        : Base(Id), serial_(serial), kind_(kind), values_(std::move(values)) {}

    std::uint32_t serial() const { return serial_; }
    std::uint8_t kind() const { return kind_; }
    const std::vector<std::uint32_t>& values() const { return values_; }
    // Equality looks only at the serial, so a newer message replaces a queued one for the same
    // wheel even when its kind or values differ.
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_;
    }
    // Reports the same LED setting as Led::Play, so a direct message and a play message overwrite
    // each other on the wheel.
    std::optional<SettingOfWheel> sets() const override {
        return SettingOfWheel{serial_, WheelSetting::Leds};
    }

private:
    const std::uint32_t serial_;
    const std::uint8_t kind_;
    const std::vector<std::uint32_t> values_;
};

} // namespace Norv::Message::Led
