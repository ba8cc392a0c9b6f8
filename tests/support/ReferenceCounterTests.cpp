/*
 * Tests for ReferenceCounter, a counter shared between threads. increment and decrement return the
 * new count, and a decrement at zero throws std::runtime_error without changing the count. An
 * optional callback runs only when a decrement reaches zero. Moving hands both the count and the
 * callback to the target, and the source keeps counting with no callback.
 */
#include "support/ReferenceCounter.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::support {
namespace {

using Norv::ReferenceCounter;

TEST(ReferenceCounterTest, CountsUpAndDown) {
    ReferenceCounter counter;
    EXPECT_EQ(counter.increment(), 1u);
    EXPECT_EQ(counter.increment(), 2u);
    EXPECT_EQ(counter.decrement(), 1u);
    EXPECT_EQ(counter.decrement(), 0u);
}

TEST(ReferenceCounterTest, DecrementAtZeroThrowsAndLeavesCountAtZero) {
    ReferenceCounter counter;
    try {
        counter.decrement();
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "ReferenceCounter is already at zero.");
    }
    // The failed decrement did not wrap the count below zero: the next increment returns 1.
    EXPECT_EQ(counter.increment(), 1u);
}

TEST(ReferenceCounterTest, ZeroCallbackRunsOnlyWhenADecrementReachesZero) {
    int calls = 0;
    ReferenceCounter counter([&calls] { ++calls; });
    counter.increment();
    counter.increment();
    counter.decrement();
    EXPECT_EQ(calls, 0);
    counter.decrement();
    EXPECT_EQ(calls, 1);
    // A third decrement finds zero and throws, so the callback does not run a second time.
    EXPECT_THROW(counter.decrement(), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

TEST(ReferenceCounterTest, MoveTakesCountAndCallbackAndLeavesSourceWithoutCallback) {
    int calls = 0;
    ReferenceCounter source([&calls] { ++calls; });
    source.increment();
    source.increment();

    ReferenceCounter target(std::move(source));
    EXPECT_EQ(target.decrement(), 1u);
    EXPECT_EQ(target.decrement(), 0u);
    EXPECT_EQ(calls, 1);

    // The source still counts but calls nothing at zero.
    source.increment();
    source.decrement();
    EXPECT_EQ(calls, 1);

    ReferenceCounter assigned;
    // Move assignment carries the callback too. target is at zero after its two decrements, so one
    // increment and one decrement take assigned to zero and raise calls to 2.
    assigned = std::move(target);
    assigned.increment();
    assigned.decrement();
    EXPECT_EQ(calls, 2);
}

TEST(ReferenceCounterTest, ConcurrentChangesAreNotLost) {
    ReferenceCounter counter;
    constexpr int threads = 8;
    constexpr int rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&counter] {
            for (int i = 0; i < rounds; ++i) {
                counter.increment();
                counter.increment();
                // Each round is net +1, so 8 threads of 20000 rounds leave 160000. The increment
                // below returns 160001 only if no change was lost.
                counter.decrement();
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(counter.increment(), static_cast<std::uint64_t>(threads) * rounds + 1);
}

} // namespace
} // namespace ffbtest::support
