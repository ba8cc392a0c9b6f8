// Requests that wait for the driver thread's answer: answered by the wheel,
// or given up after the time-out with their own message withdrawn.
#include "tests/vxp_driver/DriverThreadFixture.hpp"
#include "vxp_driver/messages/DisplayIsSupported.hpp"

#include <future>
#include <thread>

namespace ffbtest::vxp {
namespace {

using Layout = Norv::Portix::DisplayLayout;

class SynchronousRequest : public DriverThreadFixture {
protected:
    // Keeps the driver thread inside a wheel call until TearDown.
    void hold_driver_thread() {
        wheel->held_call = "resetAllEffects()";
        thread->postResetAllEffects(kSerial);
        wheel->gate->wait_entered();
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
    auto mine = std::async(std::launch::async,
                           [this] { return thread->requestDisplayIsSupported(kSerial); });
    wheel->gate->wait_entered();
    thread->appendMessage(std::make_unique<Norv::Message::Display::IsSupported<15>>(kSerial));
    EXPECT_FALSE(mine.get());
    EXPECT_EQ(thread->queuedMessages(), 1u);
}

TEST_F(SynchronousRequest, EqualRequestsEachQueueTheirOwnMessage) {
    make_and_start();
    hold_driver_thread();
    wheel->display = true;
    auto first = std::async(std::launch::async,
                            [this] { return thread->requestDisplayIsSupported(kSerial); });
    auto second = std::async(std::launch::async,
                             [this] { return thread->requestDisplayIsSupported(kSerial); });
    while (thread->queuedMessages() < 2) {
        std::this_thread::yield();
    }
    wheel->gate->release();
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

} // namespace
} // namespace ffbtest::vxp
