#pragma once

#include "vxp_driver/messages/Base.hpp"
#include "vxp_driver/thread/AnswerWindow.hpp"
#include "vxp_driver/wheel/IWheelRegistry.hpp"

#include <cstddef>
#include <functional>
#include <utility>

namespace Norv::ForceFeedback {

// What the driver thread does with each kind of message: the work goes to
// the wheel paired with the message's serial number. A message whose kind
// does not match its id, and ids without a kind, are dropped. Effect updates
// and state changes do not wait for the wheel's answer before the next
// message; a synchronous request is answered only after everything before
// it has been answered by the wheel.
class MessageHandlers {
public:
    // `run_job` runs one job of the driver thread's run loop.
    MessageHandlers(Portix::IWheelRegistry& wheels, std::function<void(unsigned)> run_job);

    // False only for the quit message.
    bool handle(Message::Base& message);

private:
    template <class Kind, class Work>
    void with_wheel(Message::Base& message, Work work);
    // The display layout messages, found by their id in the layout tables.
    // False when the message is none of them.
    template <std::size_t... Layouts>
    bool handle_layout(Message::Base& message, std::index_sequence<Layouts...>);
    template <Portix::DisplayLayout Layout>
    bool handle_layout(Message::Base& message);

    Portix::IWheelRegistry& wheels_;
    const std::function<void(unsigned)> run_job_;
    AnswerWindow answers_;
};

} // namespace Norv::ForceFeedback
