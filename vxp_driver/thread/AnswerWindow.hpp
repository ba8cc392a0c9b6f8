#pragma once

#include "core/future.hpp"

#include <optional>

namespace Norv::ForceFeedback {

// The wheel's answer that the driver thread has not waited for. Keeping one
// lets the thread take its next message while the wheel still answers the
// last, so that message's requests are queued in the device at once. Keeping
// no more than one bounds the requests waiting in the device: while the wheel
// is slower than the game, later messages wait, and coalesce, in the
// driver's queue. Driver thread only.
class AnswerWindow {
public:
    AnswerWindow() = default;
    AnswerWindow(const AnswerWindow&) = delete;
    AnswerWindow& operator=(const AnswerWindow&) = delete;

    // Waits for the answer kept before, then keeps `answer`, whose requests
    // the caller has sent.
    void admit(portix::future<void> answer);
    // Waits for the kept answer: everything sent so far has been answered
    // (or has failed) when this returns.
    void settle();

private:
    std::optional<portix::future<void>> unanswered_;
};

} // namespace Norv::ForceFeedback
