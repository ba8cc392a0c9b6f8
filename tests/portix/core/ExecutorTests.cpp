/*
 * Tests the executor handle and the pieces around it. The areas covered are executor_error texts,
 * how an empty executor fails jobs, and job and invoker behaviour on run, fail and take. Further
 * tests cover the immediate executor running jobs inline, the identity of executor copies in a
 * set, IJobQueueAccess and the thread-local executor context. probe_job and failure_text from the
 * runtime test support report how a job or a future ended.
 */
#include "core/IJobQueueAccess.hpp"
#include "core/executor.hpp"
#include "core/executor_context.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/safe_executor.hpp"
#include "core/weak_executor.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

// 0 and 4 lie outside the named codes and both read "undefined", while e.code keeps the raw int it
// was given.
TEST(ExecutorError, TextNamesTheCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {0, "executor_error, undefined"},        {1, "executor_error, capture_expired"},
        {2, "executor_error, invalid_executor"}, {3, "executor_error, job_queue_stopped"},
        {4, "executor_error, undefined"},
    };
    for (const auto& c : cases) {
        executor_error e(c.code);
        EXPECT_STREQ(e.what(), c.text);
        EXPECT_EQ(e.code, c.code);
    }
}

TEST(Executor, EmptyHandleFailsTheJobWithInvalidExecutor) {
    executor empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_EQ(empty.get_impl(), nullptr);
    probe_job probe;
    bool ran = false;
    // Posting to an empty handle fails the job through its invoker instead of throwing, so the
    // work never runs and probe.outcome holds the error text.
    empty.post(probe.make([&] { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_EQ(*probe.outcome, "executor_error, invalid_executor");

    // The same through an asynchronous call: failed before async returns.
    auto f = empty.async([] { return 1; }, "never");
    EXPECT_TRUE(f.is_ready());
    EXPECT_EQ(failure_text(std::move(f)), "executor_error, invalid_executor");
}

TEST(Executor, JobWithoutInvokerIsDroppedOnFailure) {
    bool ran = false;
    // With no invoker, the failure has nowhere to be reported, so the job is simply dropped and
    // post does not throw.
    executor().post(job([&] { ran = true; }, nullptr, "no invoker"));
    EXPECT_FALSE(ran);
}

TEST(Job, RunWithoutWorkThrowsBadFunctionCall) {
    // No work function, so both run and fail end in std::bad_function_call, as the two
    // expectations below check.
    job j(nullptr, std::make_shared<job::invoker>(), "empty");
    EXPECT_FALSE(j.has_work());
    EXPECT_THROW(j.run(), std::bad_function_call);
    EXPECT_THROW(j.fail(std::make_exception_ptr(std::runtime_error("x"))), std::bad_function_call);
}

TEST(Job, FailReplacesInstalledGuards) {
    probe_job probe;
    bool guard_asked = false;
    // This guard would run the work if it were asked. fail must bypass it, so guard_asked stays
    // false and the invoker is renamed to "job_fail".
    probe.invoker->set(
        [&](std::function<void()> work) {
            guard_asked = true;
            work();
        },
        "weak_executor");
    job j = probe.make([] {});
    j.fail(std::make_exception_ptr(executor_error(executor_errc::job_queue_stopped)));
    EXPECT_FALSE(guard_asked);
    EXPECT_EQ(probe.invoker->name, "job_fail");
    EXPECT_EQ(*probe.outcome, "executor_error, job_queue_stopped");
}

TEST(Job, TakeMovesTheFunctionOut) {
    job::invoker inv;
    inv.set([](std::function<void()> w) { w(); }, "scoped_executor");
    // take moves both the function and the name into a new invoker and leaves the original empty.
    auto taken = inv.take();
    EXPECT_FALSE(inv.function);
    EXPECT_TRUE(inv.name.empty());
    EXPECT_TRUE(taken->function);
    EXPECT_EQ(taken->name, "scoped_executor");
}

TEST(ImmediateExecutor, RunsNestedJobsBeforePostReturns) {
    std::vector<std::string> order;
    const auto caller = std::this_thread::get_id();
    std::thread::id ran_on;
    executor imm = immediate_executor();
    imm.post(job(
        [&] {
            order.push_back("outer begin");
            // Posted from inside outer, this job runs at once, before "outer end". The immediate
            // executor therefore nests jobs instead of queueing them.
            imm.post(job([&] { order.push_back("inner"); }, nullptr, "inner"));
            order.push_back("outer end");
            ran_on = std::this_thread::get_id();
        },
        nullptr, "outer"));
    order.push_back("after post");
    EXPECT_EQ(order, (std::vector<std::string>{"outer begin", "inner", "outer end", "after post"}));
    EXPECT_EQ(ran_on, caller);
}

TEST(ImmediateExecutor, IsOneProcessWideImplementation) {
    EXPECT_EQ(immediate_executor().get_impl(), immediate_executor().get_impl());
}

// The exception of a job with no invoker reaches the caller of post.
TEST(ImmediateExecutor, LetsExceptionsOfForeignWorkReachThePoster) {
    EXPECT_THROW(immediate_executor().post(
                     job([] { throw std::runtime_error("boom"); }, nullptr, "foreign")),
                 std::runtime_error);
}

TEST(Executor, CopiesAreOneElementOfASet) {
    job_queue q("set test", 0, 1, 0);
    executor a = q;
    executor b = a;
    safe_executor c = b;
    // a, b and c all wrap the same queue implementation and compare equal, so the set keeps one of
    // them plus the immediate executor: two elements.
    std::set<executor> s{a, b, c, immediate_executor()};
    EXPECT_EQ(s.size(), 2u);
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(IJobQueueAccess, HoldsTheChosenExecutor) {
    struct object : IJobQueueAccess {};
    object o;
    // A fresh object holds an empty executor until set_job_queue stores one.
    EXPECT_FALSE(o.job_queue().valid());
    o.set_job_queue(immediate_executor());
    EXPECT_EQ(o.job_queue().get_impl(), immediate_executor().get_impl());
}

TEST(ExecutorContext, StartsEmptyOnANewThread) {
    bool flag = true;
    // Both pointers start at flag, not null, so a null result proves the new thread's own values
    // were read.
    const void* executors = &flag;
    const void* state = &flag;
    std::thread([&] {
        flag = must_not_block;
        executors = thread_executors;
        state = current_state;
    }).join();
    EXPECT_FALSE(flag);
    EXPECT_EQ(executors, nullptr);
    EXPECT_EQ(state, nullptr);
}

} // namespace
} // namespace ffbtest::core
