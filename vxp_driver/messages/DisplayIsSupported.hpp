#pragma once

#include "vxp_driver/messages/Base.hpp"

#include <cstdint>
#include <future>

namespace Norv::Message::Display {

// Asks whether the wheel has a display (15) or supports one of its layouts
// A to J (17 to 26).
template <std::uint32_t Id>
class IsSupported final : public Base {
public:
    explicit IsSupported(std::uint32_t serial) : Base(Id), serial_(serial) {}

    std::uint32_t serial() const { return serial_; }
    std::promise<bool>& answer() { return answer_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_;
    }

private:
    const std::uint32_t serial_;
    std::promise<bool> answer_;
};

using IsDisplaySupported = IsSupported<id_of(MessageId::DisplayIsSupported)>;
// The query for one display layout.
template <Portix::DisplayLayout Layout>
using IsLayoutSupported = IsSupported<id_of(support_message(Layout))>;

} // namespace Norv::Message::Display
