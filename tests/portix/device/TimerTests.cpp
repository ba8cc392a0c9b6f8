/*
 * Tests portix::Timer and the deadline_after arithmetic, mostly on a FakeTimerClock so deadlines
 * can be checked without real waiting. A test arms a timer, then waits until the fake clock has a
 * waiter on the expected deadline in nanoseconds. It then moves the clock and waits on EventLog
 * for the fired ids. EventLog records ids under a mutex and fails a wait after kFireBound instead
 * of hanging. Further tests cover stop, destroying an armed timer, a timer released from its own
 * callback, calls from the countdown thread that must throw, and a device host whose timers
 * default to library timers on its clock.
 */
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/FakeTimerClock.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/Timer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ffbtest::device {
namespace {

using ffbtest::FakeTimerClock;
// Clock values and deadlines are in nanoseconds, and kMs converts milliseconds to them.
constexpr std::int64_t kMs = 1'000'000;

// A timer that should fire has this long to do so; one that never fires
// fails its test after it instead of holding the run.
constexpr auto kFireBound = std::chrono::seconds(10);

// Records every event; waits for a number of them.
class EventLog : public portix::Subscriber<portix::IITimer::TimerEvent> {
public:
    void onTimerEvent(int id) override {
        std::lock_guard lock(log_mutex_);
        ids_.push_back(id);
        arrived_.notify_all();
    }
    ::testing::AssertionResult wait_for(std::size_t count) {
        std::unique_lock lock(log_mutex_);
        // The predicate covers events that arrived before the wait began and spurious wakeups.
        if (arrived_.wait_for(lock, kFireBound, [&] { return ids_.size() >= count; })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "the timer never fired: " << ids_.size() << " of " << count << " events within "
               << kFireBound.count() << " s";
    }
    std::vector<int> ids() {
        std::lock_guard lock(log_mutex_);
        return ids_;
    }

private:
    std::mutex log_mutex_; // guards ids_
    std::condition_variable arrived_;
    std::vector<int> ids_;
};

class TimerTest : public ::testing::Test {
protected:
    std::shared_ptr<portix::Timer> make(int id) {
        auto timer = portix::Timer::create(id, clock_);
        // The immediate executor runs onTimerEvent on the countdown thread itself, which the
        // release and restart tests rely on.
        log_.subscribe(timer, portix::immediate_executor());
        return timer;
    }
    std::shared_ptr<FakeTimerClock> clock_ = std::make_shared<FakeTimerClock>();
    EventLog log_;
};

TEST(TimerDeadline, ClampsAndNeverOverflows) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t now;
        std::int64_t ms;
        // Zero and negative durations give now. 3 ms from 5 gives 5 + 3000000. INT_MAX ms from 0
        // still fits in int64. Any sum or product past the int64 maximum saturates at kMax instead
        // of wrapping.
        std::int64_t expected;
    } cases[] = {
        {5, 0, 5},
        {5, -7, 5},
        {5, 3, 5 + 3 * kMs},
        {0, INT_MAX, std::int64_t{INT_MAX} * kMs},
        {kMax - 10, INT_MAX, kMax},
        {kMax - 10, 1, kMax},
        {1, kMax, kMax},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(portix::deadline_after(c.now, c.ms), c.expected) << c.now << " + " << c.ms;
    }
}

TEST_F(TimerTest, ZeroFiresOnceWithItsId) {
    auto timer = make(7);
    // A zero duration fires without the fake clock being moved.
    timer->start(0);
    ASSERT_TRUE(log_.wait_for(1));
    timer->stop();
    EXPECT_EQ(log_.ids(), std::vector<int>{7});
}

TEST_F(TimerTest, LargestIntDurationWaitsForItsFullDeadline) {
    clock_->set_ms(1000);
    auto timer = make(1);
    timer->start(INT_MAX);
    // The clock stands at 1000 ms, so the waiter must sit on 1000 ms plus INT_MAX ms, with no
    // clamping to a shorter wait.
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs + std::int64_t{INT_MAX} * kMs));
    timer->stop();
    EXPECT_TRUE(log_.ids().empty());
}

TEST(TimerSteadyClock, LargestIntDurationCanBeStoppedAndDoesNotFire) {
    // No clock is given, so the timer counts on the real steady clock, and the test can only check
    // that stop cancels the far deadline.
    auto timer = portix::Timer::create(3);
    EventLog log;
    log.subscribe(timer, portix::immediate_executor());
    timer->start(INT_MAX);
    timer->start_if_idle(0); // still waiting: keeps the far deadline
    EXPECT_TRUE(timer->stop());
    EXPECT_TRUE(log.ids().empty());
}

TEST_F(TimerTest, RestartBeginsAFullCountdown) {
    auto timer = make(2);
    timer->start(100);
    ASSERT_TRUE(clock_->wait_for_waiter(100 * kMs));
    clock_->advance_ms(50);
    timer->start(100);
    // A restart at 50 ms with 100 ms moves the deadline to 150 ms, not the original 100 ms.
    ASSERT_TRUE(clock_->wait_for_waiter(150 * kMs));
    clock_->set_ms(150);
    ASSERT_TRUE(log_.wait_for(1));
    timer->stop();
    EXPECT_EQ(log_.ids(), std::vector<int>{2});
}

TEST_F(TimerTest, StartIfIdleKeepsTheWaitingDeadline) {
    auto timer = make(4);
    timer->start_if_idle(100);
    ASSERT_TRUE(clock_->wait_for_waiter(100 * kMs));
    clock_->advance_ms(50);
    timer->start_if_idle(100);
    clock_->set_ms(100);
    ASSERT_TRUE(log_.wait_for(1));
    // Every deadline the clock was asked for is 100 ms: the second start_if_idle at 50 ms armed
    // nothing new.
    for (auto deadline : clock_->deadlines()) {
        EXPECT_EQ(deadline, 100 * kMs);
    }
    // Fired: the next start_if_idle arms a new countdown.
    timer->start_if_idle(10);
    // After firing, the timer is idle again, so start_if_idle(10) at 100 ms arms 110 ms.
    ASSERT_TRUE(clock_->wait_for_waiter(110 * kMs));
    clock_->advance_ms(10);
    ASSERT_TRUE(log_.wait_for(2));
    timer->stop();
    EXPECT_EQ(log_.ids(), (std::vector<int>{4, 4}));
}

TEST_F(TimerTest, StopCancelsWithoutEventAndStopOfIdleTimerIsHarmless) {
    auto timer = make(5);
    // stop on a timer that was never started still returns true.
    EXPECT_TRUE(timer->stop());
    timer->start(100);
    ASSERT_TRUE(clock_->wait_for_waiter(100 * kMs));
    EXPECT_TRUE(timer->stop());
    // Moving the clock past the cancelled 100 ms deadline must produce no event.
    clock_->set_ms(500);
    // A later arming fires; the cancelled one never does.
    timer->start(0);
    ASSERT_TRUE(log_.wait_for(1));
    timer->stop();
    EXPECT_EQ(log_.ids(), std::vector<int>{5});
}

TEST_F(TimerTest, DestroyingAnArmedTimerCancelsIt) {
    auto doomed = make(6);
    auto other = make(8);
    doomed->start(100);
    ASSERT_TRUE(clock_->wait_for_waiter(100 * kMs));
    // Dropping the last owner destroys the armed timer. The other timer on the same clock must be
    // the only one to fire.
    doomed.reset();
    other->start(200);
    ASSERT_TRUE(clock_->wait_for_waiter(200 * kMs));
    clock_->set_ms(300);
    ASSERT_TRUE(log_.wait_for(1));
    other->stop();
    EXPECT_EQ(log_.ids(), std::vector<int>{8});
}

TEST_F(TimerTest, ReleasedByItsOwnSubscriberOnTheCountdownThread) {
    struct Releaser : portix::Subscriber<portix::IITimer::TimerEvent> {
        std::shared_ptr<portix::Timer> held;
        std::mutex m;
        std::condition_variable done;
        bool released = false;
        void onTimerEvent(int) override {
            std::lock_guard lock(m);
            held.reset();
            released = true;
            done.notify_all();
        }
    } releaser;
    auto timer = portix::Timer::create(9, clock_);
    std::weak_ptr<portix::Timer> weak = timer;
    releaser.subscribe(timer, portix::immediate_executor());
    // After timer.reset the subscriber holds the only strong reference and drops it inside its
    // callback, on the countdown thread.
    releaser.held = timer;
    timer->start(0);
    timer.reset();
    std::unique_lock lock(releaser.m);
    ASSERT_TRUE(releaser.done.wait_for(lock, kFireBound, [&] { return releaser.released; }))
        << "the timer never fired";
    lock.unlock();
    // The countdown lets go of the timer as its last act.
    const auto give_up = std::chrono::steady_clock::now() + kFireBound;
    // The weak pointer is polled because the countdown releases its own hold after the callback
    // returns.
    while (!weak.expired() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(weak.expired()) << "the countdown still holds the timer";
}

TEST_F(TimerTest, CallsFromItsOwnCountdownFailInsteadOfWaitingForThemselves) {
    struct Restarter : portix::Subscriber<portix::IITimer::TimerEvent> {
        std::shared_ptr<portix::Timer> timer;
        std::promise<bool> refused;
        void onTimerEvent(int) override {
            try {
                // Restarting from inside the callback would wait on the thread that is running it,
                // so start must throw std::system_error instead. The promise carries the outcome
                // back.
                timer->start(10);
                refused.set_value(false);
            } catch (const std::system_error&) {
                refused.set_value(true);
            }
        }
    } restarter;
    auto timer = portix::Timer::create(11, clock_);
    restarter.timer = timer;
    restarter.subscribe(timer, portix::immediate_executor());
    auto refused = restarter.refused.get_future();
    timer->start(0);
    ASSERT_EQ(refused.wait_for(kFireBound), std::future_status::ready) << "the timer never fired";
    EXPECT_TRUE(refused.get());
    timer->stop();
    // Clears the subscriber's reference to the timer, which it held as a shared_ptr.
    restarter.timer.reset();
}

// A device host that leaves the device's timers to the library: every device
// timer is then a library timer counting on the host's clock.
TEST(DeviceHostTimers, DefaultTimersAreLibraryTimersOnTheHostClock) {
    class LibraryTimersHost : public ffbtest::FakeDeviceManager {
    public:
        // Forwards to the base host's default, so the dynamic cast checks that the default is a
        // portix::Timer. wait_for_waiter on host->clock checks that it counts on timer_clock.
        std::shared_ptr<portix::ITimer> create_timer(int id) override {
            return portix::StandardDeviceHost::create_timer(id);
        }
        std::shared_ptr<portix::TimerClock> timer_clock() override { return clock; }
        std::shared_ptr<FakeTimerClock> clock = std::make_shared<FakeTimerClock>();
    };
    auto host = std::make_shared<LibraryTimersHost>();
    auto timer = host->create_timer(3);
    ASSERT_TRUE(std::dynamic_pointer_cast<portix::Timer>(timer));
    EventLog log;
    log.subscribe(std::shared_ptr<portix::Producer<portix::IITimer::TimerEvent>>(timer),
                  portix::immediate_executor());
    timer->start(50);
    ASSERT_TRUE(host->clock->wait_for_waiter(50 * kMs));
    host->clock->set_ms(50);
    ASSERT_TRUE(log.wait_for(1));
    EXPECT_EQ(log.ids(), std::vector<int>{3});
    timer->stop();
}

} // namespace
} // namespace ffbtest::device
