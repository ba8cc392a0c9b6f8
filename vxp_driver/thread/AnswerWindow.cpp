#include "vxp_driver/thread/AnswerWindow.hpp"

#include <utility>

namespace Norv::ForceFeedback {

void AnswerWindow::admit(portix::future<void> answer) {
    // The requests of `answer` are queued already: waiting now overlaps
    // with them.
    settle();
    unanswered_ = std::move(answer);
}

void AnswerWindow::settle() {
    if (!unanswered_) {
        return;
    }
    auto answer = std::move(*unanswered_);
    unanswered_.reset();
    try {
        answer.get();
    } catch (...) {
        // The wheel's results are dropped, failures included: the device
        // has reported them, and a later message sends afresh.
    }
}

} // namespace Norv::ForceFeedback
