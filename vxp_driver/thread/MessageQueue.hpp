#pragma once

#include "core/slim_mutex.hpp"
#include "vxp_driver/messages/Base.hpp"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace Norv::ForceFeedback {

// The driver thread's queue, oldest message first. Any thread inserts; the
// driver thread alone takes. Messages are deleted outside the lock.
class MessageQueue {
public:
    // Names one inserted message for as long as it is queued; never reused.
    using Ticket = std::uint64_t;

    MessageQueue() = default;
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    // Inserts with coalescing: the new message takes the place of the oldest
    // queued equal one, which is handed back. When the message sets a wheel
    // setting, the queued messages behind that place which set the same are
    // dropped: the last value posted is always the last one handled. Null is
    // not inserted.
    std::unique_ptr<Message::Base> post(std::unique_ptr<Message::Base> message);
    // Inserts at the back, never coalesced.
    Ticket append(std::unique_ptr<Message::Base> message);
    // Removes the oldest queued message equal to the probe.
    bool withdraw(const Message::Base& probe);
    // Removes exactly the message inserted under this ticket, when it is
    // still queued; never one that merely equals it.
    bool withdraw(Ticket ticket);
    // Takes the oldest message, waiting for one.
    std::unique_ptr<Message::Base> take();
    std::size_t size() const;
    // The takers waiting in take() for a message: what tests wait for before
    // they check that an insertion wakes one.
    std::size_t waiting_takers() const;

private:
    struct Entry {
        Ticket ticket;
        std::unique_ptr<Message::Base> message;
    };

    // Under the lock: moves out the entries behind `place` that set what
    // `message` sets.
    void supersede_after(std::deque<Entry>::iterator place, const Message::Base& message,
                         std::vector<std::unique_ptr<Message::Base>>& superseded);

    mutable portix::slim_mutex queue_mutex_; // guards queue_, next_ticket_, waiting_takers_
    portix::slim_condition_variable queue_signal_;
    std::deque<Entry> queue_;
    Ticket next_ticket_ = 1;
    std::size_t waiting_takers_ = 0;
};

} // namespace Norv::ForceFeedback
