/*
 * Tests DelayConnect, which holds back a connect until a quiet second has passed on a
 * FakeTimerClock, and DelayQueue, whose waits complete when the clock reaches their deadline. Each
 * test waits until something is waiting on the clock at the expected deadline before moving the
 * clock, so the move cannot come before the wait is registered. Owner counts the connects that are
 * delivered, and outcome_of turns a DelayQueue wait into completed, failed or not ended within
 * kFireBound.
 */
#include "tests/sim/FakeTimerClock.hpp"

#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "device/DelayConnect.hpp"
#include "device/DelayQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace ffbtest::device {
namespace {

using ffbtest::FakeTimerClock;
// Clock values are in nanoseconds: 1000 * kMs is one second and set_ms(1000) reaches it.
constexpr std::int64_t kMs = 1'000'000;

// A delay that should end has this long to do so; one that never ends fails
// its test after it instead of holding the run.
constexpr auto kFireBound = std::chrono::seconds(10);

// How a wait of the delay queue ended: null when it completed, else its
// failure; nothing when it had not ended within the bound.
std::optional<std::exception_ptr> outcome_of(portix::future<void> waited) {
    // The promise is shared so the continuation can set it even after this function has returned
    // on a timeout.
    auto outcome = std::make_shared<std::promise<std::exception_ptr>>();
    auto result = outcome->get_future();
    // With an immediate executor the continuation runs wherever the wait completes, needing no
    // queue of its own.
    waited.via(portix::immediate_executor());
    waited
        .then(
            [outcome](portix::future<void> done) {
                try {
                    done.get();
                    outcome->set_value(nullptr);
                } catch (...) {
                    outcome->set_value(std::current_exception());
                }
            },
            "outcome of the wait")
        .ignore();
    // Returns nullopt after kFireBound, a null exception_ptr on success, or the failure.
    if (result.wait_for(kFireBound) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// The device side of a delayed connect: counts the connects it is given.
class Owner : public portix::IIHardwareDevice::Connect {
public:
    void onConnect(std::shared_ptr<portix::IHardwareDevice> device) override {
        // The test expects the delayed connect to hand over a null device pointer.
        empty_pointer = device == nullptr;
        connects.fetch_add(1);
    }
    ::testing::AssertionResult wait_for(int count) {
        const auto give_up = std::chrono::steady_clock::now() + kFireBound;
        // Polled every millisecond until the count is reached or kFireBound has passed.
        while (connects.load() < count && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (connects.load() >= count) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the delay never ended: " << connects.load() << " of " << count
               << " connects within " << kFireBound.count() << " s";
    }
    std::atomic<int> connects{0};
    std::atomic<bool> empty_pointer{false};
};

class DelayConnectTest : public ::testing::Test {
protected:
    // The delay is given an immediate executor before any test enables it.
    void SetUp() override { delay_.set_executor(portix::immediate_executor()); }
    std::shared_ptr<FakeTimerClock> clock_ = std::make_shared<FakeTimerClock>();
    Owner owner_;
    portix::DelayConnect delay_{&owner_, clock_};
};

TEST_F(DelayConnectTest, DisabledAnswersFalseEverywhere) {
    EXPECT_FALSE(delay_.on_connect());
    EXPECT_FALSE(delay_.on_init_device());
    EXPECT_FALSE(delay_.pending());
    EXPECT_FALSE(delay_.on_disconnect());
}

TEST_F(DelayConnectTest, ConnectIsDeliveredOnceAfterAQuietSecond) {
    delay_.set_enabled(true);
    EXPECT_TRUE(delay_.on_connect());
    EXPECT_TRUE(delay_.pending());
    // A second connect while already waiting keeps the original deadline; the loop below checks
    // that every deadline registered is 1 s.
    EXPECT_TRUE(delay_.on_connect()); // waiting: no restart
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs));
    clock_->set_ms(1000);
    ASSERT_TRUE(owner_.wait_for(1));
    EXPECT_TRUE(owner_.empty_pointer.load());
    EXPECT_FALSE(delay_.pending());
    for (auto deadline : clock_->deadlines()) {
        EXPECT_EQ(deadline, 1000 * kMs);
    }
    // A connect was seen: initialisation connects at once.
    EXPECT_FALSE(delay_.on_init_device());
}

TEST_F(DelayConnectTest, ReportMovesTheQuietSecondOn) {
    delay_.set_enabled(true);
    ASSERT_TRUE(delay_.on_connect());
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs));
    clock_->set_ms(800);
    // A report at 800 ms restarts the quiet second, so the deadline becomes 800 + 1000 = 1800 ms
    // and nothing is delivered at 1000 ms.
    delay_.on_report();
    clock_->set_ms(1000);
    ASSERT_TRUE(clock_->wait_for_waiter(1800 * kMs));
    EXPECT_EQ(owner_.connects.load(), 0);
    EXPECT_TRUE(delay_.pending());
    clock_->set_ms(1800);
    ASSERT_TRUE(owner_.wait_for(1));
}

TEST_F(DelayConnectTest, DisconnectWhileWaitingDeliversNothing) {
    delay_.set_enabled(true);
    ASSERT_TRUE(delay_.on_connect());
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs));
    // The disconnect cancels the wait, so moving to 1000 ms delivers nothing.
    EXPECT_TRUE(delay_.on_disconnect());
    EXPECT_FALSE(delay_.pending());
    clock_->set_ms(1000);
    // A later connect is the only one delivered.
    ASSERT_TRUE(delay_.on_connect());
    // The new connect was made at 1000 ms, so it waits until 2000 ms.
    ASSERT_TRUE(clock_->wait_for_waiter(2000 * kMs));
    clock_->set_ms(2000);
    ASSERT_TRUE(owner_.wait_for(1));
    EXPECT_EQ(owner_.connects.load(), 1);
}

TEST(DelayQueue, DestroyingFailsWaitingJobsWithJobQueueStopped) {
    auto clock = std::make_shared<FakeTimerClock>();
    auto queue = std::make_unique<portix::DelayQueue>("delay test", clock);
    auto waited = queue->wait_until(5000 * kMs);
    ASSERT_TRUE(clock->wait_for_waiter(5000 * kMs));
    // Destroying the queue while a wait is registered must fail that wait with executor_error
    // rather than leave it pending.
    queue.reset();
    const auto outcome = outcome_of(std::move(waited));
    ASSERT_TRUE(outcome) << "the wait never ended";
    ASSERT_TRUE(*outcome) << "completed";
    EXPECT_THROW(std::rethrow_exception(*outcome), portix::executor_error);
}

TEST(DelayQueue, CompletesWhenTheClockReachesTheDeadline) {
    auto clock = std::make_shared<FakeTimerClock>();
    portix::DelayQueue queue("delay test", clock);
    auto waited = queue.wait_until(10 * kMs);
    ASSERT_TRUE(clock->wait_for_waiter(10 * kMs));
    clock->set_ms(10);
    const auto outcome = outcome_of(std::move(waited));
    ASSERT_TRUE(outcome) << "the delay never ended";
    EXPECT_FALSE(*outcome) << "failed";
}

} // namespace
} // namespace ffbtest::device
