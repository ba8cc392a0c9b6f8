#include "core/slim_mutex.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                std::lock_guard lock(mutex);
                ++count;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(count, 80000);
}

// Two threads hand a token back and forth: a lost wake-up hangs the test, a
// wait that returned without the lock or before its condition breaks the order.
TEST(SlimConditionVariable, HandsOffInOrderWithoutLosingAWake) {
    slim_mutex mutex;
    slim_condition_variable turn_changed;
    int turn = 0;
    std::vector<int> seen;
    constexpr int kRounds = 2000;
    std::thread other([&] {
        for (int i = 0; i < kRounds; ++i) {
            std::unique_lock lock(mutex);
            turn_changed.wait(lock, [&] { return turn == 1; });
            seen.push_back(i);
            turn = 0;
            turn_changed.notify_one();
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        std::unique_lock lock(mutex);
        turn = 1;
        turn_changed.notify_one();
        turn_changed.wait(lock, [&] { return turn == 0; });
        ASSERT_EQ(seen.size(), std::size_t(i + 1));
    }
    other.join();
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(seen[std::size_t(i)], i);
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
    std::thread setter([&] {
        std::this_thread::sleep_for(5ms);
        {
            std::lock_guard lock(mutex);
            ready = true;
        }
        changed.notify_all();
    });
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, 24h, [&] { return ready; }));
    lock.unlock();
    setter.join();
}

} // namespace
} // namespace ffbtest::core
