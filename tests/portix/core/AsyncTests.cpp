/*
 * Checks async on two executors. The immediate executor runs the function inside the call, so its
 * future is ready on return. A job_queue runs the function on its own worker, so those tests wait
 * with get_in_time or eventually. The tests cover a stopped queue refusing the work, an exception
 * becoming the future's failure, and a returned future being followed to its result. They also
 * check that current_state points at the running call's shared state and is put back afterwards,
 * even when calls nest or throw.
 */
#include "core/executor_context.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/weak_executor_from_this.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace ffbtest::core {
namespace {

using namespace portix;

TEST(Async, OnTheImmediateExecutorTheResultIsReadyOnReturn) {
    auto f = immediate_executor().async([] { return 7; }, "seven");
    EXPECT_TRUE(f.is_ready());
    EXPECT_EQ(f.get(), 7);
    bool ran = false;
    auto v = immediate_executor().async([&] { ran = true; }, "nothing");
    EXPECT_TRUE(ran);
    v.get();
}

// The refused job is reported through the future, which is already failed with the queue's stop
// error, rather than thrown from async.
TEST(Async, OnAStoppedQueueTheFunctionNeverRuns) {
    job_queue q("stopped async", 0, 1, 0);
    q.stop();
    bool ran = false;
    auto f = q.async([&] { ran = true; }, "never");
    EXPECT_TRUE(f.is_ready());
    EXPECT_EQ(failure_text(std::move(f)), "executor_error, job_queue_stopped");
    EXPECT_FALSE(ran);
}

TEST(Async, ThrowingFunctionFailsTheFuture) {
    job_queue q("throwing async", 0, 1, 0);
    auto f = q.async([]() -> int { throw std::invalid_argument("bad"); }, "throws");
    EXPECT_THROW(get_in_time(f), std::invalid_argument);
}

// A function that returns a future gives a future of the inner value, not a future of a future, so
// both the inner failure and the inner result pass through.
TEST(Async, ReturnedFutureIsFollowed) {
    job_queue q("follows", 0, 1, 0);
    promise<std::string> later;
    auto f = q.async([&] { return later.get_future(); }, "returns future");
    ASSERT_TRUE(eventually([&] { return later.get_future().valid(); }));
    later.set_exception(std::make_exception_ptr(std::runtime_error("inner failed")));
    EXPECT_EQ(failure_text(std::move(f)), "inner failed");

    auto ok = q.async([] { return make_ready_future(std::string("done")); }, "ready inner");
    EXPECT_EQ(get_in_time(ok), "done");
}

// Checked for a normal return and for a throw, so current_state is restored even when the function
// leaves by an exception.
TEST(Async, CurrentStateIsTheCallsStateAndIsRestoredAfterwards) {
    const struct { bool throws; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        future_shared_state_void* during = nullptr;
        auto f = immediate_executor().async(
            [&] {
                during = current_state;
                if (c.throws) {
                    throw std::runtime_error("x");
                }
            },
            "look");
        EXPECT_EQ(during, f.shared_state().get());
        EXPECT_EQ(current_state, nullptr);
    }
}

// After the inner call returns, the outer function sees its own state again, not null.
TEST(Async, NestedCallsSeeTheirOwnStateAndRestoreTheOuter) {
    future_shared_state_void* outer_before = nullptr;
    future_shared_state_void* outer_after = nullptr;
    future_shared_state_void* inner_seen = nullptr;
    future<void> inner;
    auto outer = immediate_executor().async(
        [&] {
            outer_before = current_state;
            inner = immediate_executor().async([&] { inner_seen = current_state; }, "inner");
            outer_after = current_state;
        },
        "outer");
    EXPECT_EQ(outer_before, outer.shared_state().get());
    EXPECT_EQ(outer_after, outer_before);
    EXPECT_EQ(inner_seen, inner.shared_state().get());
}

} // namespace
} // namespace ffbtest::core
