#pragma once

#include "vxp_driver/messages/Base.hpp"
#include "vxp_driver/wheel/IWheelRegistry.hpp"

#include <functional>

namespace Norv::ForceFeedback {

// What the driver thread does with each kind of message: the work goes to
// the wheel paired with the message's serial number. A message whose kind
// does not match its id, and ids without a kind, are dropped.
class MessageHandlers {
public:
    // `run_job` runs one job of the driver thread's run loop.
    MessageHandlers(Portix::IWheelRegistry& wheels, std::function<void(unsigned)> run_job);

    // False only for the quit message.
    bool handle(Message::Base& message);

private:
    template <class Kind, class Work>
    void with_wheel(Message::Base& message, Work work);
    template <std::uint32_t Id>
    void answer_layout_support(Message::Base& message, Portix::DisplayLayout layout);
    template <std::uint32_t Id, class Layout>
    void set_layout(Message::Base& message);

    Portix::IWheelRegistry& wheels_;
    const std::function<void(unsigned)> run_job_;
};

} // namespace Norv::ForceFeedback
