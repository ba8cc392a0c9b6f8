/*
 * Tests futures, promises, shared futures and the shared state beneath them. The checks cover
 * error codes and texts, single-use get, double completion, broken promises and copies and moves
 * of handles. They also cover ready and exceptional futures, callback order and waiter wake-up,
 * and how sync_get turns library failures into the last error. A promise hands out futures that
 * share its state. Completing the promise makes that state ready, runs its callbacks and releases
 * every waiter.
 */
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

TEST(FutureError, TextsAndCodes) {
    EXPECT_STREQ(future_error(future_errc::broken_promise).what(), "future_error, broken_promise");
    // An explicit message replaces the "future_error" prefix, and the code's name is placed before
    // it.
    EXPECT_STREQ(future_error(future_errc::no_state, "portix future not valid").what(),
                 "no_state, portix future not valid");
    EXPECT_STREQ(future_error(static_cast<future_errc>(9)).what(), "future_error, undefined");
    const char* names[] = {"broken_promise",
                           "future_already_retrieved",
                           "promise_already_satisfied",
                           "no_state",
                           "will_deadlock",
                           "unobserved_result",
                           "must_not_wait"};
    // Codes start at 1, so code n reads names[n - 1]; for example, code 5 gives "future_error,
    // will_deadlock".
    for (int code = 1; code <= 7; ++code) {
        future_error e(static_cast<future_errc>(code));
        EXPECT_EQ(std::string(e.what()), std::string("future_error, ") + names[code - 1]);
        // A copy keeps both the code and the text of the original.
        future_error copy = e;
        EXPECT_EQ(copy.code, static_cast<future_errc>(code));
        EXPECT_STREQ(copy.what(), e.what());
    }
    // A logic error, like std::invalid_argument.
    EXPECT_THROW(throw future_error(future_errc::no_state), std::logic_error);
}

TEST(Future, SecondGetRaisesNoState) {
    // get consumes the handle, so any later use of f finds no state.
    auto f = make_ready_future(5);
    EXPECT_EQ(f.get(), 5);
    try {
        f.get();
        FAIL() << "second get succeeded";
    } catch (const future_error& e) {
        EXPECT_EQ(e.code, future_errc::no_state);
        EXPECT_STREQ(e.what(), "no_state, portix future not valid");
    }
    // Every use of a used-up or empty handle is refused the same way.
    EXPECT_THROW(f.ignore(), future_error);
    EXPECT_THROW(f.then([](future<int>) {}, "x"), future_error);
    future<void> empty;
    EXPECT_FALSE(empty.valid());
    EXPECT_THROW(empty.get(), future_error);
    EXPECT_THROW(empty.share(), future_error);
    shared_future<void> empty_shared;
    EXPECT_THROW(empty_shared.get(), future_error);
}

TEST(Promise, SecondCompletionGivesPromiseAlreadySatisfiedAndKeepsTheFirstResult) {
    enum first_kind { value_first, failure_first };
    enum second_kind { value_second, failure_second };
    const struct {
        first_kind first;
        second_kind second;
    } cases[] = {{value_first, value_second},
                 {value_first, failure_second},
                 {failure_first, value_second},
                 {failure_first, failure_second}};
    // Every combination of value and failure is tried. The second completion must throw
    // promise_already_satisfied and must leave the first result untouched.
    for (const auto& c : cases) {
        promise<int> p;
        auto f = p.get_future();
        if (c.first == value_first) {
            p.set_value(1);
        } else {
            p.set_exception(std::make_exception_ptr(std::runtime_error("first")));
        }
        try {
            if (c.second == value_second) {
                p.set_value(2);
            } else {
                p.set_exception(std::make_exception_ptr(std::runtime_error("second")));
            }
            // Reached only if the second completion did not throw.
            ADD_FAILURE() << "second completion accepted";
        } catch (const future_error& e) {
            EXPECT_EQ(e.code, future_errc::promise_already_satisfied);
            EXPECT_STREQ(e.what(), "future_error, promise_already_satisfied");
        }
        if (c.first == value_first) {
            EXPECT_EQ(f.get(), 1);
        } else {
            EXPECT_EQ(failure_text(std::move(f)), "first");
        }
    }
    promise<void> pv;
    // The void promise keeps the same rule: a second set_value throws.
    pv.set_value();
    EXPECT_THROW(pv.set_value(), future_error);
}

TEST(Promise, DestroyedPendingBreaksItsFutures) {
    future<std::string> f;
    bool continuation_saw_broken = false;
    future<void> after;
    {
        promise<std::string> p;
        f = p.get_future();
        // The continuation runs on the immediate executor when the promise is destroyed at the end
        // of the block, so continuation_saw_broken is already set when it is checked below.
        after = p.get_future()
                    .via(immediate_executor())
                    .then(
                        [&](future<std::string> src) {
                            try {
                                src.get();
                            } catch (const future_error& e) {
                                continuation_saw_broken = e.code == future_errc::broken_promise;
                            }
                        },
                        "sees broken");
    }
    EXPECT_TRUE(continuation_saw_broken);
    try {
        // A promise destroyed while still pending delivers broken_promise to the future kept
        // outside the block as well.
        get_in_time(f);
        FAIL() << "broken promise delivered a value";
    } catch (const future_error& e) {
        EXPECT_EQ(e.code, future_errc::broken_promise);
        EXPECT_STREQ(e.what(), "future_error, broken_promise");
    }
    get_in_time(after);
}

TEST(Promise, GetFutureTwiceGivesTwoHandlesOnOneState) {
    promise<int> p;
    auto a = p.get_future();
    auto b = p.get_future();
    // Both handles point at one state, so completing the promise readies both.
    EXPECT_EQ(a.shared_state(), b.shared_state());
    p.set_value(9);
    EXPECT_EQ(a.get(), 9);
    // The value was moved out by the first reader; the second still sees ready.
    EXPECT_NO_THROW(b.get());
}

TEST(Future, CopyLeavesTheSourceUsable) {
    auto f = make_ready_future(std::string("v"));
    // Copying a future leaves both handles valid, and a get on the copy does not empty the source.
    future<std::string> g(f);
    EXPECT_TRUE(f.valid());
    EXPECT_TRUE(g.valid());
    EXPECT_EQ(g.get(), "v");
    EXPECT_TRUE(f.valid());
}

TEST(Future, MoveHandsTheStateOverAndLeavesTheSourceEmpty) {
    promise<int> p;
    auto f = p.get_future();
    // Moving hands the state over and leaves the source invalid, both by construction and by
    // assignment.
    future<int> g(std::move(f));
    EXPECT_FALSE(f.valid());
    EXPECT_THROW(f.get(), future_error);
    future<int> h;
    h = std::move(g);
    EXPECT_FALSE(g.valid());
    p.set_value(4);
    EXPECT_EQ(h.get(), 4);

    // A copied shared handle stays usable; a moved one is emptied.
    promise<void> q;
    // Of the two shared handles made from a, b is a copy and stays valid, while c is moved from a
    // and leaves a empty.
    shared_future<void> a = q.get_future().share();
    shared_future<void> b(a);
    shared_future<void> c(std::move(a));
    EXPECT_FALSE(a.valid());
    q.set_value();
    EXPECT_NO_THROW(b.get());
    EXPECT_NO_THROW(c.get());
}

TEST(SharedFuture, EveryHolderSeesTheSameStoredException) {
    promise<void> p;
    shared_future<void> a = p.get_future().share();
    shared_future<void> b = a;
    p.set_exception(std::make_exception_ptr(PortixExceptionDeviceRemoved()));
    const std::exception* first = nullptr;
    // a is read twice and b once. Each get must rethrow the very same stored object, which the
    // address comparison shows.
    for (auto* h : {&a, &b, &a}) {
        try {
            h->get();
            FAIL() << "no exception";
        } catch (const PortixExceptionDeviceRemoved& e) {
            if (first == nullptr) {
                first = &e;
            }
            EXPECT_EQ(first, &e);
        }
    }
}

TEST(Future, ReadyFuturesAndExceptionalFutures) {
    auto f = make_ready_future(std::vector<int>{1, 2});
    EXPECT_TRUE(f.is_ready());
    EXPECT_EQ(f.get(), (std::vector<int>{1, 2}));
    auto v = make_ready_future();
    EXPECT_TRUE(v.is_ready());
    v.get();
    // The typed form takes an exception object; the exception_ptr form used for p stores an
    // exception already captured.
    auto e = make_exceptional_future<void>(PortixExceptionShuttingDown());
    EXPECT_THROW(e.get(), PortixExceptionShuttingDown);
    auto p = make_exceptional_future<int>(std::make_exception_ptr(std::runtime_error("held")));
    EXPECT_EQ(failure_text(std::move(p)), "held");
}

TEST(SharedState, ExceptionTextNamesTheTypeOrSaysNotStdException) {
    promise<void> a;
    a.set_exception(std::make_exception_ptr(std::runtime_error("detail")));
    // The description names the exception's type and then its message after a comma.
    const std::string text = a.get_future().shared_state()->exception_description();
    EXPECT_NE(text.find("runtime_error"), std::string::npos) << text;
    EXPECT_NE(text.find(", detail"), std::string::npos) << text;

    promise<void> b;
    // A thrown int is no std::exception, so the description reads "not std::exception".
    b.set_exception(std::make_exception_ptr(17));
    EXPECT_EQ(b.get_future().shared_state()->exception_description(), "not std::exception");
}

TEST(SharedState, CallbacksRunInOrderAndAThrowingOneDoesNotStopTheRest) {
    auto state = std::make_shared<future_shared_state<void>>();
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        // The three callbacks wait until make_ready, and then run in the order they were added.
        state->add_callback(
            [&order, i] {
                order.push_back(i);
                if (i == 0) {
                    // The first callback throws, but callbacks 1 and 2 still run.
                    throw std::runtime_error("callback failure");
                }
            },
            std::make_shared<job::invoker>(), "cb", immediate_executor(), false, {});
    }
    EXPECT_TRUE(order.empty());
    state->make_ready();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    // Added after readiness: posted at once on the caller's thread.
    state->add_callback([&order] { order.push_back(3); }, std::make_shared<job::invoker>(), "late",
                        immediate_executor(), false, {});
    EXPECT_EQ(order.back(), 3);
    // A state can be made ready only once.
    EXPECT_THROW(state->make_ready(), future_error);
}

TEST(SharedState, OneCompletionReleasesEveryWaiter) {
    promise<int> p;
    std::atomic<int> started{0};
    std::atomic<int> seen{0};
    // A deque keeps threads that have already started in place while more are added at the end.
    std::deque<BoundedThread> waiters;
    for (int i = 0; i < 8; ++i) {
        waiters.emplace_back(
            [&, f = p.get_future()]() mutable {
                started.fetch_add(1);
                f.wait();
                if (f.get() == 11) {
                    seen.fetch_add(1);
                }
            },
            "a waiter");
    }
    // Waits until every waiter has started, so most are already blocked in wait when the value
    // arrives.
    EXPECT_TRUE(eventually([&] { return started.load() == 8; }));
    p.set_value(11);
    for (auto& w : waiters) {
        w.join();
    }
    EXPECT_EQ(seen.load(), 8);
}

TEST(SyncGet, TurnsLibraryFailuresIntoTheLastError) {
    // Plants a stale failure so the test can show that a successful sync_get resets the last error
    // to Success.
    set_last_error(ErrorCode::Failure, "stale", 5);
    EXPECT_EQ(sync_get(make_ready_future(42u)), 42u);
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);

    // A library failure yields the type's default value, here 0u, and sets the matching last
    // error.
    EXPECT_EQ(sync_get(make_exceptional_future<unsigned>(PortixExceptionDeviceRemoved())), 0u);
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);

    const struct {
        executor_errc code;
        ErrorCode expected;
    } executor_cases[] = {{executor_errc::capture_expired, ErrorCode::CaptureExpired},
                          {executor_errc::invalid_executor, ErrorCode::InvalidExecutor},
                          {executor_errc::job_queue_stopped, ErrorCode::JobQueueStopped}};
    // Each executor error code maps to its own ErrorCode, whether the result type is void, giving
    // false, or a pointer, giving nullptr.
    for (const auto& c : executor_cases) {
        EXPECT_FALSE(sync_get(make_exceptional_future<void>(executor_error(c.code))));
        EXPECT_EQ(last_error_status().code, c.expected);
        EXPECT_EQ(sync_get(make_exceptional_future<std::shared_ptr<int>>(executor_error(c.code))),
                  nullptr);
        EXPECT_EQ(last_error_status().code, c.expected);
    }

    EXPECT_TRUE(sync_get(make_ready_future()));
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    EXPECT_EQ(sync_get(make_ready_future(std::string("name"))), "name");
}

TEST(SyncGet, OtherExceptionsPropagate) {
    future<bool> f;
    {
        promise<bool> p;
        f = p.get_future();
    }
    // broken_promise is not mapped to a last error, so the future_error escapes sync_get.
    EXPECT_THROW(sync_get(std::move(f)), future_error);
}

} // namespace
} // namespace ffbtest::core
