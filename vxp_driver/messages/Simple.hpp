#pragma once

#include "vxp_driver/messages/Base.hpp"

namespace Norv::Message {

// A message with no fields: only its id. Id 1 tells the driver thread to end.
template <std::uint32_t Id>
class Simple final : public Base {
public:
    Simple() : Base(Id) {}
    bool equals(const Base& other) const override { return same_kind(*this, other) != nullptr; }
};

using Quit = Simple<id_of(MessageId::Quit)>;

} // namespace Norv::Message
