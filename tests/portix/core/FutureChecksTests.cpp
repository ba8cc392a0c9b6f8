// The checks behind the futures' debug switches, exercised on states
// directly (the switches themselves are off in the delivered system).
#include "core/executor_context.hpp"
#include "core/future.hpp"
#include "core/future_debug.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"

#include <gtest/gtest.h>

namespace ffbtest::core {
namespace {

using namespace portix;

// All three debug switches are off at compile time, so the tests below call the check methods
// directly instead of relying on the switches.
static_assert(!debug_deadlock_checks && !debug_strict && !debug_trace);

// Returns the future_error code that f throws, or the zero code when f returns normally. Any other
// exception escapes to the test.
future_errc code_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const future_error& e) {
        return e.code;
    }
    return static_cast<future_errc>(0);
}

// A state may not both require and block one executor. Each side checks against the other, so
// either order ends in will_deadlock.
TEST(DeadlockChecks, RequiringABlockedExecutorOrBlockingARequiredOneWillDeadlock) {
    job_queue q("checked", 0, 1, 0);
    executor e = q;
    {
        future_shared_state<void> s;
        s.block_executors({e});
        EXPECT_EQ(code_of([&] { s.require_executor(e); }), future_errc::will_deadlock);
    }
    {
        future_shared_state<void> s;
        s.require_executor(e);
        // An empty executor is not recorded, so only e counts as required.
        s.require_executor(executor()); // an empty executor is ignored
        EXPECT_EQ(s.required_executors().size(), 1u);
        EXPECT_EQ(code_of([&] { s.block_executors({e}); }), future_errc::will_deadlock);
    }
    {
        // Blocking follows the delegate chain to the source.
        auto source = std::make_shared<future_shared_state<void>>();
        future_shared_state<void> result;
        source->require_executor(e);
        // result has no requirement of its own, so the will_deadlock below can only come from
        // source's requirement through the delegate.
        result.set_delegate(source);
        EXPECT_EQ(code_of([&] { result.block_executors({e}); }), future_errc::will_deadlock);
    }
}

TEST(DeadlockChecks, WaitingOnAThreadThatMustNotBlockIsRefused) {
    future_shared_state<int> s;
    must_not_block = true;
    const auto code = code_of([&] { s.check_blocking_wait(); });
    // The flag is cleared before the expectation, so a failing check cannot leave it set for later
    // tests.
    must_not_block = false;
    EXPECT_EQ(code, future_errc::must_not_wait);
    try {
        must_not_block = true;
        s.check_blocking_wait();
    } catch (const future_error& e) {
        EXPECT_STREQ(e.what(), "must_not_wait, portix waiting in context which must not block");
    }
    must_not_block = false;
    // With the flag cleared, the check returns normally and code_of reports the zero code.
    EXPECT_EQ(code_of([&] { s.check_blocking_wait(); }), static_cast<future_errc>(0));
}

TEST(SharedState, DelegateIsDroppedOnceReady) {
    auto source = std::make_shared<future_shared_state<void>>();
    // watch shows whether result still holds the only remaining reference to source.
    std::weak_ptr<future_shared_state<void>> watch = source;
    auto result = std::make_shared<future_shared_state<void>>();
    result->set_delegate(std::move(source));
    EXPECT_FALSE(watch.expired());
    result->make_ready();
    EXPECT_TRUE(watch.expired());
    // A delegate offered to a ready state is not kept.
    auto late = std::make_shared<future_shared_state<void>>();
    watch = late;
    // result is already ready, so the offered delegate is released at once and watch expires.
    result->set_delegate(std::move(late));
    EXPECT_TRUE(watch.expired());
}

} // namespace
} // namespace ffbtest::core
