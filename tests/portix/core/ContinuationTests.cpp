/*
 * Tests how futures schedule continuations with then, via and with_weakref, how a promise
 * delegates to another future, and how a shared_future serves several continuations. Most tests
 * pin the continuation to immediate_executor() so that it runs inline on the thread that completes
 * the source. That lets them check the result right after set_value without waiting. Tests that
 * leave out via, or use a job_queue, read the result through get_in_time from the runtime test
 * support. The failure-path tests read it through failure_text.
 */
#include "core/executor_context.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace ffbtest::core {
namespace {

using namespace portix;

// The source is already ready and the executor runs jobs inline, so then() runs the lambda before
// it returns. The lambda records the caller's thread id and turns 20 into 21, and the result is
// ready at once.
TEST(Then, ReadyFutureOnTheImmediateExecutorRunsInsideThen) {
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    auto result = make_ready_future(20)
                      .via(immediate_executor())
                      .then(
                          [&](future<int> f) {
                              ran_on = std::this_thread::get_id();
                              return f.get() + 1;
                          },
                          "add one");
    EXPECT_EQ(ran_on, caller);
    EXPECT_TRUE(result.is_ready());
    EXPECT_EQ(get_in_time(result), 21);
}

// With no via, then() hands the job to the thread pool, so the id the continuation returns differs
// from the caller's.
TEST(Then, WithoutAnExecutorRunsOnTheThreadpool) {
    const auto caller = std::this_thread::get_id();
    auto where = make_ready_future().then(
        [](future<void> f) {
            f.get();
            return std::this_thread::get_id();
        },
        "where");
    EXPECT_NE(get_in_time(where), caller);
}

// via() is called for its effect on f itself, and that setting stays with that one handle. A copy
// or a move builds a handle without it, so both continuations land on the pool.
TEST(Then, ViaIsNotCarriedToACopiedOrMovedHandle) {
    const auto caller = std::this_thread::get_id();
    auto f = make_ready_future(1);
    f.via(immediate_executor());
    // The copy is taken after via(), yet it still schedules on the pool.
    future<int> copied(f);
    auto where = copied.then([](future<int>) { return std::this_thread::get_id(); }, "copied");
    EXPECT_NE(get_in_time(where), caller);

    auto g = make_ready_future(2);
    g.via(immediate_executor());
    future<int> moved(std::move(g));
    auto moved_where = moved.then([](future<int>) { return std::this_thread::get_id(); }, "moved");
    EXPECT_NE(get_in_time(moved_where), caller);
}

// A handle takes only one then(): the second call throws future_error. The first continuation
// stays attached and later turns 4 into 8.
TEST(Then, SecondThenOnOneHandleRaisesNoStateAndLeavesTheFirst) {
    promise<int> p;
    auto f = p.get_future();
    f.via(immediate_executor());
    auto first = f.then([](future<int> src) { return src.get() * 2; }, "first");
    EXPECT_THROW(f.then([](future<int> src) { return src.get(); }, "second"), future_error);
    p.set_value(4);
    EXPECT_EQ(get_in_time(first), 8);
}

// Two cases run on the same failed source. Without the catch, f.get() rethrows the runtime_error
// and the result fails with its message. With the catch, the continuation swallows it and returns
// "recovered".
TEST(Then, FailureOfTheSourceReachesTheContinuationThroughGet) {
    const struct {
        bool catch_it;
        std::string outcome;
    } cases[] = {{false, "source failed"}, {true, "recovered"}};
    for (const auto& c : cases) {
        auto src = make_exceptional_future<int>(std::runtime_error("source failed"));
        auto result = src.via(immediate_executor())
                          .then(
                              [&](future<int> f) {
                                  if (!c.catch_it) {
                                      return std::to_string(f.get());
                                  }
                                  try {
                                      f.get();
                                  } catch (const std::runtime_error&) {
                                  }
                                  return std::string("recovered");
                              },
                              "maybe catch");
        std::string outcome;
        try {
            outcome = get_in_time(result);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

// A thrown int is not a std::exception. The shared state describes it as "not std::exception", and
// reading the result rethrows the int 5 itself.
TEST(Then, NonStandardExceptionsFailTheResult) {
    auto result = make_ready_future()
                      .via(immediate_executor())
                      .then([](future<void>) -> int { throw 5; }, "throws int");
    EXPECT_EQ(result.shared_state()->exception_description(), "not std::exception");
    try {
        get_in_time(result);
        FAIL();
    } catch (int v) {
        EXPECT_EQ(v, 5);
    }
}

// A continuation that returns a future is flattened, so outer takes the inner future's outcome
// instead of holding a future.
TEST(Then, ReturnedFutureIsFlattenedWithItsValueOrFailure) {
    // Success: the outer result completes when the inner promise does, on the
    // completing thread.
    promise<std::string> inner;
    auto outer = make_ready_future()
                     .via(immediate_executor())
                     .then([&](future<void>) { return inner.get_future(); }, "returns future");
    // The continuation has already run, but outer waits for the inner promise.
    EXPECT_FALSE(outer.is_ready());
    inner.set_value("inner value");
    // Setting the inner value completes outer inline, with no hop to another thread.
    EXPECT_TRUE(outer.is_ready());
    EXPECT_EQ(get_in_time(outer), "inner value");

    // Failure: the outer result rethrows the inner exception object.
    promise<int> failing;
    auto outer_failing =
        make_ready_future()
            .via(immediate_executor())
            .then([&](future<void>) { return failing.get_future(); }, "returns failing future");
    failing.set_exception(std::make_exception_ptr(PortixExceptionDeviceRemoved()));
    EXPECT_THROW(get_in_time(outer_failing), PortixExceptionDeviceRemoved);
}

// The outer promise is destroyed right after delegate(), yet its future is not broken. It follows
// the inner future and later yields 3.
TEST(Promise, DelegatingPromiseDestroyedEarlyDoesNotBreakItsState) {
    promise<int> inner;
    future<int> outer_future;
    {
        promise<int> outer;
        outer_future = outer.get_future();
        outer.delegate(inner.get_future());
    }
    EXPECT_FALSE(outer_future.is_ready());
    inner.set_value(3);
    EXPECT_EQ(get_in_time(outer_future), 3);
}

// Both promises die at the end of the block, the inner one unset. The break travels through the
// delegation, so the outer future fails with broken_promise.
TEST(Promise, DelegationToAnInnerPromiseThatBreaksFailsTheOuter) {
    future<void> outer_future;
    {
        promise<void> outer;
        outer_future = outer.get_future();
        promise<void> inner;
        outer.delegate(inner.get_future());
    }
    try {
        get_in_time(outer_future);
        FAIL();
    } catch (const future_error& e) {
        EXPECT_EQ(e.code, future_errc::broken_promise);
    }
}

// The job_queue leaves scope and is stopped, while the executor handle copied from it survives.
TEST(Then, StoppedContinuationExecutorFailsTheResultOnTheCompletingThread) {
    promise<int> p;
    executor stopped;
    {
        job_queue q("stopped continuation", 0, 1, 0);
        stopped = q;
    }
    bool ran = false;
    auto result = p.get_future().via(stopped).then(
        [&](future<int> f) {
            ran = true;
            return f.get();
        },
        "never runs");
    // Queuing the continuation fails, so set_value fails the result on this thread and the lambda
    // never runs.
    p.set_value(1);
    EXPECT_TRUE(result.is_ready());
    EXPECT_EQ(failure_text(std::move(result)), "executor_error, job_queue_stopped");
    EXPECT_FALSE(ran);
}

// with_weakref keeps only a weak reference to owner. Owner is reset before the job runs, so the
// result fails with capture_expired and the lambda is skipped.
TEST(WithWeakref, OwnerGoneWhenTheJobRunsFailsWithCaptureExpired) {
    promise<int> p;
    auto owner = std::make_shared<std::string>("owner");
    bool ran = false;
    auto result = p.get_future()
                      .via(immediate_executor())
                      .with_weakref(owner)
                      .then(
                          [&](future<int> f) {
                              ran = true;
                              return f.get();
                          },
                          "guarded");
    owner.reset();
    p.set_value(1);
    EXPECT_EQ(failure_text(std::move(result)), "executor_error, capture_expired");
    EXPECT_FALSE(ran);
}

// Owner is alive when the job starts and is reset while the continuation is blocked on release.
// The continuation holds the owner for its whole run, so watch.expired() stays false and the
// result is 10 + 0 = 10; an expired watch would give 11.
TEST(WithWeakref, OwnerAliveStaysAliveUntilTheContinuationReturns) {
    job_queue q("weakref", 0, 1, 0);
    promise<int> p;
    auto owner = std::make_shared<int>(1);
    std::weak_ptr<int> watch = owner;
    gate started, release;
    auto result = p.get_future().via(q).with_weakref(owner).then(
        [&](future<int> f) {
            started.open();
            release.wait();
            return f.get() + static_cast<int>(watch.expired());
        },
        "guarded");
    p.set_value(10);
    ASSERT_TRUE(started.wait());
    owner.reset();
    release.open();
    EXPECT_EQ(get_in_time(result), 10);
}

// current_state points at the result's shared state only while the continuation runs, and it is
// null again once then() returns.
TEST(Then, CurrentStateIsTheResultStateWhileTheContinuationRuns) {
    future_shared_state_void* seen = nullptr;
    auto result = make_ready_future()
                      .via(immediate_executor())
                      .then([&](future<void>) { seen = current_state; }, "look");
    EXPECT_EQ(seen, result.shared_state().get());
    EXPECT_EQ(current_state, nullptr);
}

// Steps 1 and 2 run inline on the thread calling set_value, while step 3 has no via and goes to
// the pool. The value goes 1 to 2 to "2" to "2!", and the trail shows the order "123".
TEST(Then, ChainsOfStepsRunInOrder) {
    promise<int> p;
    std::string trail;
    auto end = p.get_future()
                   .via(immediate_executor())
                   .then(
                       [&](future<int> f) {
                           trail += "1";
                           return f.get() + 1;
                       },
                       "step 1")
                   .via(immediate_executor())
                   .then(
                       [&](future<int> f) {
                           trail += "2";
                           return std::to_string(f.get());
                       },
                       "step 2")
                   .then(
                       [&](future<std::string> f) {
                           trail += "3";
                           return f.get() + "!";
                       },
                       "step 3 on the pool");
    p.set_value(1);
    EXPECT_EQ(get_in_time(end), "2!");
    EXPECT_EQ(trail, "123");
}

TEST(SharedFuture, SeveralContinuationsOnCopies) {
    promise<void> p;
    // share() gives a shared_future whose copies can each take their own continuation, unlike the
    // one-then rule for plain futures.
    auto shared = p.get_future().share();
    std::atomic<int> ran{0};
    std::vector<future<void>> results;
    for (int i = 0; i < 4; ++i) {
        shared_future<void> copy = shared;
        results.push_back(copy.via(immediate_executor())
                              .then(
                                  [&](future<void> f) {
                                      f.get();
                                      ran.fetch_add(1);
                                  },
                                  "on shared"));
    }
    // A single set_value releases all four continuations, and each one bumps the counter once.
    p.set_value();
    for (auto& r : results) {
        get_in_time(r);
    }
    EXPECT_EQ(ran.load(), 4);
}

} // namespace
} // namespace ffbtest::core
