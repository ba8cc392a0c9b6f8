#pragma once

#include "vxp_driver/messages/Base.hpp"

namespace Norv::Message::Portix {

// A library job waiting on the driver thread's run loop.
class RunLoop final : public Base {
public:
    static constexpr std::uint32_t Id = id_of(MessageId::RunLoop);

    explicit RunLoop(std::uint32_t job_id) : Base(Id), job_id_(job_id) {}

    std::uint32_t job_id() const { return job_id_; }
    bool equals(const Base& other) const override {
        const auto* kind = same_kind(*this, other);
        return kind != nullptr && kind->job_id_ == job_id_;
    }

private:
    const std::uint32_t job_id_;
};

} // namespace Norv::Message::Portix
