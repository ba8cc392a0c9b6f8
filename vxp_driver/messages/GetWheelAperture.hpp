#pragma once

#include "vxp_driver/messages/Base.hpp"

#include <cstdint>
#include <future>

namespace Norv::Message::Aperture {

// Asks for the wheel's rotation range. A promise left unanswered tells the
// waiting caller that there is no value as soon as the message is deleted.
class GetWheelAperture final : public Base {
public:
    static constexpr std::uint32_t Id = id_of(MessageId::GetWheelAperture);

    explicit GetWheelAperture(std::uint32_t serial) : Base(Id), serial_(serial) {}

    std::uint32_t serial() const { return serial_; }
    std::promise<std::uint32_t>& answer() { return answer_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->serial_ == serial_;
    }

private:
    const std::uint32_t serial_;
    std::promise<std::uint32_t> answer_;
};

} // namespace Norv::Message::Aperture
