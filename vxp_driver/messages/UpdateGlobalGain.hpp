#pragma once

#include "vxp_driver/messages/Base.hpp"

namespace Norv::Message::ForceFeedback {

// The overall gain of one wheel, 0 to 10000. The gain is a key field: two
// different gains both reach the wheel, in order; the last one posted is the
// one the wheel keeps.
class UpdateGlobalGain final : public Base {
public:
    static constexpr std::uint32_t Id = id_of(MessageId::UpdateGlobalGain);

    UpdateGlobalGain(std::uint32_t serial, std::uint32_t gain)
        : Base(Id), serial_(serial), gain_(gain) {}

    std::uint32_t serial() const { return serial_; }
    std::uint32_t gain() const { return gain_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_ && kind->gain_ == gain_;
    }
    std::optional<SettingOfWheel> sets() const override {
        return SettingOfWheel{serial_, WheelSetting::Gain};
    }

private:
    const std::uint32_t serial_;
    const std::uint32_t gain_;
};

} // namespace Norv::Message::ForceFeedback
