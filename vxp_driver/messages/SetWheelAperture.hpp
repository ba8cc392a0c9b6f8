/*
 * A message that sets one wheel's rotation range.
 */
#pragma once

#include "vxp_driver/messages/Base.hpp"

namespace Norv::Message::Aperture {

// The wheel's rotation range to set.
class SetWheelAperture final : public Base {
public:
    static constexpr std::uint32_t Id = id_of(MessageId::SetWheelAperture);

    SetWheelAperture(std::uint32_t serial, std::uint32_t range)
        : Base(Id), serial_(serial), range_(range) {}

    std::uint32_t serial() const { return serial_; }
    std::uint32_t range() const { return range_; }
    // The range is a key field: two queued messages for one wheel with different ranges both stay
    // queued and reach the wheel in order; only an exact duplicate replaces the other.
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_ && kind->range_ == range_;
    }
    // Both end on the rotation-range setting, so the last one handled decides the range.
    std::optional<SettingOfWheel> sets() const override {
        return SettingOfWheel{serial_, WheelSetting::RotationRange};
    }

private:
    const std::uint32_t serial_;
    const std::uint32_t range_;
};

} // namespace Norv::Message::Aperture
