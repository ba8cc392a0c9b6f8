#pragma once

#include "vxp_driver/messages/Base.hpp"

#include <cstdint>

namespace Norv::Message::Display {

// Fills one of the display layouts C to J (29 to 36) with its own copy of
// the caller's record.
template <std::uint32_t Id, class Layout>
class SetLayout final : public Base {
public:
    SetLayout(std::uint32_t serial, Layout layout)
        : Base(Id), serial_(serial), layout_(std::move(layout)) {}

    std::uint32_t serial() const { return serial_; }
    const Layout& layout() const { return layout_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_;
    }
    std::optional<SettingOfWheel> sets() const override {
        return SettingOfWheel{serial_, WheelSetting::Display};
    }

private:
    const std::uint32_t serial_;
    const Layout layout_;
};

} // namespace Norv::Message::Display
