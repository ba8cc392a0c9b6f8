#include "core/slim_mutex.hpp"

#include "tests/common/BoundedThread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace std::chrono_literals;
using portix::slim_condition_variable;
using portix::slim_mutex;

TEST(SlimMutex, ExcludesOtherThreadsUntilUnlocked) {
    slim_mutex mutex;
    std::unique_lock held(mutex);
    bool taken_while_held = true;
    std::thread([&] { taken_while_held = mutex.try_lock(); }).join();
    EXPECT_FALSE(taken_while_held);
    held.unlock();
    bool taken_after = false;
    std::thread([&] {
        taken_after = mutex.try_lock();
        if (taken_after) {
            mutex.unlock();
        }
    }).join();
    EXPECT_TRUE(taken_after);

    // Counting under the lock from several threads loses no increment.
    long count = 0;
    std::deque<BoundedThread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back(
            [&] {
                for (int i = 0; i < 20000; ++i) {
                    std::lock_guard lock(mutex);
                    ++count;
                }
            },
            "a counting thread");
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(count, 80000);
}

// A wake that is due has this long to come, and the whole hand-off below
// this long to end: a lost wake fails its test instead of holding the run.
constexpr auto kWakeBound = 5s;
constexpr auto kHandOffBound = 20s;

// Two threads hand a token back and forth with untimed waits: a wait that
// returned without the lock or before its condition breaks the order. A lost
// wake-up leaves both waiting; they are then left behind (they share what
// they use) so that the fault shows as a failure, not a hang.
TEST(SlimConditionVariable, HandsOffInOrderWithoutLosingAWake) {
    constexpr int kRounds = 2000;
    struct HandOff {
        slim_mutex mutex; // guards the fields below
        slim_condition_variable turn_changed;
        int turn = 0;
        std::vector<int> seen; // the rounds the taker took, in order
        int out_of_order = -1; // the first round the passer woke to a wrong count
    };
    const auto hand_off = std::make_shared<HandOff>();
    std::thread taker([hand_off] {
        auto& h = *hand_off;
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock lock(h.mutex);
            h.turn_changed.wait(lock, [&] { return h.turn == 1; });
            h.seen.push_back(i);
            h.turn = 0;
            h.turn_changed.notify_one();
        }
    });
    std::promise<void> passed;
    auto all_passed = passed.get_future();
    std::thread passer([hand_off, passed = std::move(passed)]() mutable {
        auto& h = *hand_off;
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock lock(h.mutex);
            h.turn = 1;
            h.turn_changed.notify_one();
            h.turn_changed.wait(lock, [&] { return h.turn == 0; });
            if (h.seen.size() != std::size_t(i + 1) && h.out_of_order < 0) {
                h.out_of_order = i;
            }
        }
        passed.set_value();
    });
    if (all_passed.wait_for(kHandOffBound) != std::future_status::ready) {
        taker.detach();
        passer.detach();
        std::lock_guard lock(hand_off->mutex);
        FAIL() << "a wake-up was lost: the hand-off stopped after " << hand_off->seen.size()
               << " of " << kRounds << " rounds";
    }
    passer.join();
    taker.join();
    EXPECT_EQ(hand_off->out_of_order, -1) << "a wait returned before its condition held";
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(hand_off->seen[std::size_t(i)], i);
    }
}

TEST(SlimConditionVariable, TimedWaitsEndAtTheirDeadlineAndNotBefore) {
    slim_mutex mutex;
    slim_condition_variable never;
    std::unique_lock lock(mutex);

    const auto past = slim_condition_variable::clock::now() - 1s;
    EXPECT_EQ(never.wait_until(lock, past), std::cv_status::timeout);

    // Deadlines that are not whole milliseconds away must not end early.
    for (const std::chrono::microseconds timeout : {1500us, 20000us, 45300us}) {
        const auto start = slim_condition_variable::clock::now();
        EXPECT_FALSE(never.wait_for(lock, timeout, [] { return false; }));
        EXPECT_GE(slim_condition_variable::clock::now() - start, timeout);
        EXPECT_TRUE(lock.owns_lock());
    }
}

TEST(SlimConditionVariable, ANotifiedTimedWaitReportsItsCondition) {
    slim_mutex mutex;
    slim_condition_variable changed;
    bool ready = false;
    std::unique_lock lock(mutex);
    // Started under the lock: the setter gets the mutex only once the wait
    // below has let go of it, so its notify finds the wait waiting.
    std::thread setter([&] {
        {
            std::lock_guard guard(mutex);
            ready = true;
        }
        changed.notify_all();
    });
    const auto start = slim_condition_variable::clock::now();
    EXPECT_TRUE(changed.wait_for(lock, kWakeBound, [&] { return ready; }));
    EXPECT_LT(slim_condition_variable::clock::now() - start, kWakeBound)
        << "the notify never woke the wait: it ran to its end";
    lock.unlock();
    setter.join();
}

} // namespace
} // namespace ffbtest::core
