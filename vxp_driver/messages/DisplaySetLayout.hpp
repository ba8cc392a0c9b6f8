#pragma once

#include "support/EscapeCommands.hpp"
#include "vxp_driver/messages/Base.hpp"

#include <cstddef>
#include <cstdint>
#include <tuple>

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

// The records of the layouts that carry content, C to J in layout order.
using LayoutRecords = std::tuple<Wheel::EscapeCommands::LayoutC, Wheel::EscapeCommands::LayoutD,
                                 Wheel::EscapeCommands::LayoutE, Wheel::EscapeCommands::LayoutF,
                                 Wheel::EscapeCommands::LayoutG, Wheel::EscapeCommands::LayoutH,
                                 Wheel::EscapeCommands::LayoutI, Wheel::EscapeCommands::LayoutJ>;

template <Portix::DisplayLayout Layout>
using LayoutRecord = std::tuple_element_t<static_cast<std::size_t>(Layout) -
                                              static_cast<std::size_t>(Portix::DisplayLayout::C),
                                          LayoutRecords>;

// The message that shows one of the layouts C to J.
template <Portix::DisplayLayout Layout>
using SetLayoutOf = SetLayout<id_of(set_message(Layout)), LayoutRecord<Layout>>;

} // namespace Norv::Message::Display
