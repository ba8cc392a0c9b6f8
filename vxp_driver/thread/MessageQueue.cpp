#include "vxp_driver/thread/MessageQueue.hpp"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace Norv::ForceFeedback {

std::unique_ptr<Message::Base> MessageQueue::post(std::unique_ptr<Message::Base> message) {
    if (!message) {
        return nullptr;
    }
    std::unique_ptr<Message::Base> replaced;
    // Deleted after the lock is released, like the replaced one.
    std::vector<std::unique_ptr<Message::Base>> superseded;
    {
        std::lock_guard lock(queue_mutex_);
        const auto equal = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& entry) {
            return entry.message->equals(*message);
        });
        if (equal == queue_.end()) {
            queue_.push_back({next_ticket_++, std::move(message)});
        } else {
            supersede_after(equal, *message, superseded);
            replaced = std::exchange(equal->message, std::move(message));
            equal->ticket = next_ticket_++;
        }
    }
    queue_signal_.notify_one();
    return replaced;
}

void MessageQueue::supersede_after(std::deque<Entry>::iterator place, const Message::Base& message,
                                   std::vector<std::unique_ptr<Message::Base>>& superseded) {
    // A message that carries the value it sets takes the place of an equal
    // one ahead of later messages setting the same thing to something else.
    // Those would be handled after it and leave the wheel at an older value:
    // they go, so that the last value posted is the one the wheel keeps.
    const auto setting = message.sets();
    if (!setting) {
        return;
    }
    const auto later = std::next(place);
    const auto kept = std::stable_partition(
        later, queue_.end(), [&](const Entry& entry) { return entry.message->sets() != setting; });
    for (auto entry = kept; entry != queue_.end(); ++entry) {
        superseded.push_back(std::move(entry->message));
    }
    queue_.erase(kept, queue_.end());
}

MessageQueue::Ticket MessageQueue::append(std::unique_ptr<Message::Base> message) {
    if (!message) {
        return 0;
    }
    Ticket ticket = 0;
    {
        std::lock_guard lock(queue_mutex_);
        ticket = next_ticket_++;
        queue_.push_back({ticket, std::move(message)});
    }
    queue_signal_.notify_one();
    return ticket;
}

bool MessageQueue::withdraw(const Message::Base& probe) {
    std::unique_ptr<Message::Base> removed;
    {
        std::lock_guard lock(queue_mutex_);
        const auto equal = std::find_if(queue_.begin(), queue_.end(), [&](const Entry& entry) {
            return entry.message->equals(probe);
        });
        if (equal == queue_.end()) {
            return false;
        }
        removed = std::move(equal->message);
        queue_.erase(equal);
    }
    return true;
}

bool MessageQueue::withdraw(Ticket ticket) {
    std::unique_ptr<Message::Base> removed;
    {
        std::lock_guard lock(queue_mutex_);
        const auto own = std::find_if(queue_.begin(), queue_.end(),
                                      [&](const Entry& entry) { return entry.ticket == ticket; });
        if (own == queue_.end()) {
            return false;
        }
        removed = std::move(own->message);
        queue_.erase(own);
    }
    return true;
}

std::unique_ptr<Message::Base> MessageQueue::take() {
    std::unique_lock lock(queue_mutex_);
    // Counted under the lock, which the wait alone lets go of: whoever reads
    // the count sees the taker inside the wait.
    ++waiting_takers_;
    queue_signal_.wait(lock, [this] { return !queue_.empty(); });
    --waiting_takers_;
    auto message = std::move(queue_.front().message);
    queue_.pop_front();
    return message;
}

std::size_t MessageQueue::size() const {
    std::lock_guard lock(queue_mutex_);
    return queue_.size();
}

std::size_t MessageQueue::waiting_takers() const {
    std::lock_guard lock(queue_mutex_);
    return waiting_takers_;
}

} // namespace Norv::ForceFeedback
