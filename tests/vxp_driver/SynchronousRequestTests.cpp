// Requests that wait for the driver thread's answer: answered by the wheel,
// or given up after the time-out with their own message withdrawn.
#include "tests/common/BoundedThread.hpp"
#include "tests/vxp_driver/DriverThreadFixture.hpp"
#include "vxp_driver/messages/DisplayIsSupported.hpp"

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Layout = Norv::Portix::DisplayLayout;

class SynchronousRequest : public DriverThreadFixture {
protected:
    // Keeps the driver thread inside a wheel call until TearDown.
    void hold_driver_thread() {
        wheel->held_call = "resetAllEffects()";
        thread->postResetAllEffects(kSerial);
        ASSERT_TRUE(wheel->gate->wait_entered()) << "the driver thread never reached the wheel";
    }
};

TEST_F(SynchronousRequest, AnswersComeFromTheWheel) {
    make_and_start();
    wheel->display = true;
    wheel->layout_supported = [](Layout l) { return l == Layout::D || l == Layout::J; };
    wheel->aperture = 900u;
    EXPECT_TRUE(thread->requestDisplayIsSupported(kSerial));
    EXPECT_EQ(thread->requestWheelAperture(kSerial), 900u);
    std::string supported;
    for (int i = 0; i < Norv::Portix::DisplayLayoutCount; ++i) {
        if (thread->requestDisplayIsLayoutSupported(kSerial, static_cast<Layout>(i))) {
            supported += static_cast<char>('A' + i);
        }
    }
    EXPECT_EQ(supported, "DJ");
    const auto calls = log->calls();
    ASSERT_EQ(calls.size(), 12u);
    EXPECT_EQ(calls[2], "displayIsLayoutSupported(A)");
    EXPECT_EQ(calls[11], "displayIsLayoutSupported(J)");
}

TEST_F(SynchronousRequest, NoWheelAnswersFalseOrNothing) {
    make_and_start();
    EXPECT_FALSE(thread->requestDisplayIsSupported(kUnknownSerial));
    EXPECT_FALSE(thread->requestDisplayIsLayoutSupported(kUnknownSerial, Layout::A));
    EXPECT_FALSE(thread->requestWheelAperture(kUnknownSerial).has_value());
    EXPECT_TRUE(log->calls().empty());
}

// The wheel has no value: the request ends when its message is deleted
// unanswered, not at the time-out (which is a minute here).
TEST_F(SynchronousRequest, ARotationRangeTheWheelCannotGiveIsNoValue) {
    make_and_start();
    wheel->aperture = std::string("Feature 8123 (Force Feedback) - getAperture Failed");
    EXPECT_FALSE(thread->requestWheelAperture(kSerial).has_value());
}

TEST_F(SynchronousRequest, LedCapabilitiesAreReadOnTheCallingThread) {
    make_and_start();
    wheel->caps = Norv::Wheel::EscapeCommands::LedCaps{10, 2};
    const auto caps = thread->queryLedCaps(kSerial);
    ASSERT_TRUE(caps.has_value());
    EXPECT_EQ(caps->led_count, 10u);
    EXPECT_EQ(log->threads().at(0), GetCurrentThreadId());
    EXPECT_FALSE(thread->queryLedCaps(kUnknownSerial).has_value());
}

TEST_F(SynchronousRequest, ATimedOutRequestWithdrawsItsQueuedMessage) {
    make(std::chrono::milliseconds(50));
    ASSERT_TRUE(thread->start());
    hold_driver_thread();
    wheel->display = true;
    EXPECT_FALSE(thread->requestDisplayIsSupported(kSerial));
    EXPECT_FALSE(thread->requestWheelAperture(kSerial).has_value());
    EXPECT_EQ(thread->queuedMessages(), 0u);
}

TEST_F(SynchronousRequest, WithoutADriverThreadRequestsTimeOutAndLeaveNothingQueued) {
    make(std::chrono::milliseconds(20),
         [](LPTHREAD_START_ROUTINE, void*) -> HANDLE { return nullptr; });
    ASSERT_FALSE(thread->start());
    EXPECT_FALSE(thread->requestDisplayIsLayoutSupported(kSerial, Layout::C));
    EXPECT_EQ(thread->queuedMessages(), 0u);
}

// The driver thread holds this request's message inside the wheel call when
// the request gives up; an equal message queued by someone else since then
// is theirs and stays.
TEST_F(SynchronousRequest, ATimedOutRequestNeverWithdrawsAnotherCallersMessage) {
    make(std::chrono::milliseconds(500));
    ASSERT_TRUE(thread->start());
    wheel->held_call = "displayIsSupported()";
    auto mine = call_in_background("the request",
                                   [this] { return thread->requestDisplayIsSupported(kSerial); });
    ASSERT_TRUE(wheel->gate->wait_entered()) << "the driver thread never reached the wheel";
    thread->appendMessage(std::make_unique<Norv::Message::Display::IsSupported<15>>(kSerial));
    EXPECT_FALSE(mine.get());
    EXPECT_EQ(thread->queuedMessages(), 1u);
}

TEST_F(SynchronousRequest, EqualRequestsEachQueueTheirOwnMessage) {
    make_and_start();
    hold_driver_thread();
    wheel->display = true;
    auto first = call_in_background("the first request",
                                    [this] { return thread->requestDisplayIsSupported(kSerial); });
    auto second = call_in_background("the second request",
                                     [this] { return thread->requestDisplayIsSupported(kSerial); });
    EXPECT_TRUE(eventually([&] { return thread->queuedMessages() >= 2; }))
        << "the requests never queued their messages";
    wheel->gate->release();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

// What the wheel was sent, and owes an answer for, when a request comes.
struct Owed {
    using Thread = Norv::ForceFeedback::cPortixForceFeedbackThread;
    std::string name;
    std::string held_answer;
    std::function<void(Thread&, std::uint32_t serial)> post;
};

// A request, and the wheel call that answers it.
struct Query {
    using Thread = Norv::ForceFeedback::cPortixForceFeedbackThread;
    std::string name;
    std::string call;
    std::function<bool(Thread&, std::uint32_t serial)> answered;
};

void PrintTo(const Owed& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(const Query& c, std::ostream* out) {
    *out << c.name;
}

const Owed kOwed[] = {
    {"StateChange", "updateEffectState(1)", [](auto& t, auto s) { t.postUpdateEffectState(s, 1); }},
    // The state change is answered at once; the update before it is not.
    // Only one change goes unanswered at a time: the state change waits, and
    // the request behind it with it.
    {"UpdateThenStateChange", "updateEffect(1)",
     [](auto& t, auto s) {
         t.postUpdateEffect(s, 1);
         t.postUpdateEffectState(s, 1);
     }},
};

const Query kQueries[] = {
    {"DisplaySupport", "displayIsSupported()",
     [](auto& t, auto s) { return t.requestDisplayIsSupported(s); }},
    {"RotationRange", "getWheelAperture()",
     [](auto& t, auto s) { return t.requestWheelAperture(s).has_value(); }},
    {"LayoutASupport", "displayIsLayoutSupported(A)",
     [](auto& t, auto s) { return t.requestDisplayIsLayoutSupported(s, Layout::A); }},
    {"LayoutJSupport", "displayIsLayoutSupported(J)",
     [](auto& t, auto s) { return t.requestDisplayIsLayoutSupported(s, Layout::J); }},
};

class RequestBehindAnUnansweredChange
    : public DriverThreadFixture,
      public ::testing::WithParamInterface<std::tuple<Owed, Query>> {
protected:
    // The request's whole chance to be answered while the wheel owes its
    // answer. A driver thread that rightly waits shows nothing, so the
    // request giving up is the point at which the wheel is looked at; the
    // answer is let go only after it.
    static constexpr std::chrono::milliseconds kGiveUp{250};
};

// A request is answered from the wheel as it is after everything sent
// before it: its query reaches the wheel only once the wheel has answered
// those changes. The wheel keeps its answer back until the request has
// given up; a request answered meanwhile was asked of the wheel too early.
TEST_P(RequestBehindAnUnansweredChange, ReachesTheWheelOnlyAfterTheAnswer) {
    const auto& [owed, query] = GetParam();
    make(kGiveUp);
    ASSERT_TRUE(thread->start());
    wheel->display = true;
    wheel->layout_supported = [](Layout) { return true; };
    wheel->aperture = 900u;
    wheel->held_answer = owed.held_answer;
    owed.post(*thread, kSerial);
    ASSERT_TRUE(wheel->wait_answer_asked()) << owed.held_answer << " never reached the wheel";

    EXPECT_FALSE(query.answered(*thread, kSerial))
        << "answered while the wheel still owed the answer to " << owed.held_answer;
    const auto calls = log->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), query.call), 0)
        << query.call << " reached the wheel before it answered " << owed.held_answer;
    wheel->release_answer();
}

INSTANTIATE_TEST_SUITE_P(EveryQuery, RequestBehindAnUnansweredChange,
                         ::testing::Combine(::testing::ValuesIn(kOwed),
                                            ::testing::ValuesIn(kQueries)),
                         [](const auto& info) {
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
} // namespace ffbtest::vxp
