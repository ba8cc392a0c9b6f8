/*
 * Checks DeviceMutex from several threads: it can be taken again by its holder, only the holding
 * thread can release it, each Unlock undoes one take, and every waiter, timed or not, gets it once
 * it is free. Lock returns WAIT_OBJECT_0 or WAIT_TIMEOUT, and Unlock returns 0 or ERROR_NOT_OWNER.
 * Threads sit in deques because emplace_back on a deque never moves existing elements.
 */
#include "legacy_driver/devices/DeviceMutex.hpp"
#include "tests/common/BoundedThread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <thread>
#include <vector>

namespace ffbtest::legacy {
namespace {

TEST(DeviceMutex, OnlyTheHolderReleasesItAndOnlyAfterTheLastUnlock) {
    DeviceMutex mutex;
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), mutex.Lock(INFINITE));
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), mutex.Lock(0));
    DWORD stranger = 0;
    // This thread never took the lock, so its Unlock must fail and leave both takes in place.
    std::thread([&] { stranger = mutex.Unlock(); }).join();
    EXPECT_EQ(static_cast<DWORD>(ERROR_NOT_OWNER), stranger);
    // This drops two takes to one, so the mutex is still held, as the 30 ms wait from another
    // thread then shows.
    EXPECT_EQ(0u, mutex.Unlock());
    DWORD other = 0;
    std::thread([&] { other = mutex.Lock(30); }).join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT), other) << "still held once";
    EXPECT_EQ(0u, mutex.Unlock());
    // After the second Unlock the lock is free, so a zero-timeout try from a fresh thread succeeds
    // at once.
    std::thread([&] {
        other = mutex.Lock(0);
        mutex.Unlock();
    }).join();
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), other);
}

TEST(DeviceMutex, WaitersWithAndWithoutLimitGetItWhenItIsLetGo) {
    DeviceMutex mutex;
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), mutex.Lock(INFINITE));
    // Each waiter counts itself before calling Lock, so reaching 4 does not prove that every
    // waiter is blocked; the 60 s limits leave a late waiter time to get the lock.
    std::atomic<int> waiting{0};
    std::vector<DWORD> results(4, 0);
    std::deque<BoundedThread> waiters;
    const DWORD timeouts[4] = {INFINITE, 60000, INFINITE, 60000};
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back(
            [&, i] {
                ++waiting;
                results[i] = mutex.Lock(timeouts[i]);
                // Each waiter lets go at once so the next one can take it in turn.
                mutex.Unlock();
            },
            "a waiter");
    while (waiting.load() < 4)
        std::this_thread::yield();
    // Releases the main thread's only take, after which all four results must be WAIT_OBJECT_0.
    EXPECT_EQ(0u, mutex.Unlock());
    for (auto& t : waiters)
        t.join();
    for (DWORD r : results)
        EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), r);
}

TEST(DeviceMutex, ExcludesEveryOtherThreadUnderContention) {
    // Nested takes, and short timed waits that give up and try again, from
    // several threads: the unguarded counter loses no step, and no waiter
    // sleeps on beside a free lock.
    DeviceMutex mutex;
    long counter = 0;
    std::deque<BoundedThread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t] {
                for (int i = 0; i < 2000; ++i) {
                    // About a third of the takes wait only 1 ms, e.g. t=0, i=0 gives 0 % 3 == 0; a
                    // timeout just loops and tries again.
                    const DWORD timeout = (t + i) % 3 == 0 ? 1 : INFINITE;
                    while (mutex.Lock(timeout) != WAIT_OBJECT_0) {
                    }
                    // A nested take by the holder must succeed at once, and it needs the second
                    // Unlock below.
                    mutex.Lock(0);
                    // A read, a possible yield, then a write: an increment from another thread
                    // slipping in between would be lost, leaving the total under 4 x 2000 = 8000.
                    const long seen = counter;
                    if (i % 64 == 0)
                        std::this_thread::yield();
                    counter = seen + 1;
                    mutex.Unlock();
                    mutex.Unlock();
                }
            },
            "a contending thread");
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(8000, counter);
}

} // namespace
} // namespace ffbtest::legacy
