/*
 * Tests how weak and scoped executors guard jobs: a job fails with capture_expired once its owner
 * is gone, and with job_queue_stopped once its queue or scope has closed. Closing a scope waits
 * for the jobs already running, except the one doing the close. Many tests first post a blocker
 * that waits on a gate, so the job under test is still queued when the owner or scope is dropped.
 * Outcomes are read as what() text through failure_text, and the start of a close is seen through
 * refuses_jobs.
 */
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/scoped_executor.hpp"
#include "core/weak_executor.hpp"
#include "core/weak_executor_from_this.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

namespace ffbtest::core {
namespace {

using namespace portix;

// A job whose work goes through its invoker, as the library's job bodies do.
job guarded_job(std::function<void()> work) {
    // The guards act inside invoker->call: a refused job throws executor_error there, which is
    // swallowed, so refused work neither runs nor escapes the job.
    auto invoker = std::make_shared<job::invoker>();
    return job(
        [invoker, work] {
            try {
                invoker->call(work);
            } catch (const executor_error&) {
            }
        },
        invoker, "guarded");
}

// An owner in the library's style: its work goes through a weak executor
// on a queue of its own.
class owner : public std::enable_shared_from_this<owner> {
public:
    // Only this is passed, so the owner must later be held by a shared_ptr before the weak
    // executor can reach it.
    explicit owner(executor target) : jobs(std::move(target), this) {}
    weak_executor_from_this<owner> jobs;
};

TEST(WeakExecutorFromThis, ThrowsBadWeakPtrOnceTheOwnerIsNotOwned) {
    // Never owned by a shared_ptr, so every entry point throws bad_weak_ptr before any job is
    // queued, which leaves ran false.
    owner stack_owner(immediate_executor());
    bool ran = false;
    EXPECT_THROW(stack_owner.jobs.post(job([&] { ran = true; }, nullptr, "x")), std::bad_weak_ptr);
    EXPECT_THROW(stack_owner.jobs.get_executor(), std::bad_weak_ptr);
    EXPECT_THROW(stack_owner.jobs.get_safe_executor(), std::bad_weak_ptr);
    EXPECT_THROW(stack_owner.jobs.async([] { return 1; }, "x"), std::bad_weak_ptr);
    EXPECT_FALSE(ran);
}

TEST(WeakExecutorFromThis, OwnerGoneBeforeTheJobStartsFailsWithCaptureExpired) {
    job_queue q("weak target", 0, 1, 0);
    gate release;
    // Holds the queue until release opens, so the owner job is still waiting when the owner is
    // dropped.
    q.post(job([&] { release.wait(); }, nullptr, "blocker"));
    auto o = std::make_shared<owner>(q);
    bool ran = false;
    auto f = o->jobs.async([&] { ran = true; }, "owner job");
    EXPECT_EQ(o->jobs.get_impl(), q.get_impl());
    // Drops the only strong reference, so the weak capture has expired before the job can start.
    o.reset();
    release.open();
    EXPECT_EQ(failure_text(std::move(f)), "executor_error, capture_expired");
    EXPECT_FALSE(ran);
}

TEST(WeakExecutor, KeepsTheOwnerAliveWhileItsJobRuns) {
    job_queue q("weak keep", 0, 1, 0);
    auto o = std::make_shared<owner>(q);
    std::weak_ptr<owner> watch = o;
    gate started, release;
    // The owner is held weakly; while the job runs, a strong reference is kept, so the reset below
    // does not destroy it.
    auto f = weak_executor(q, o).async(
        [&] {
            started.open();
            release.wait();
            return watch.expired();
        },
        "long");
    ASSERT_TRUE(started.wait());
    o.reset();
    EXPECT_FALSE(watch.expired());
    release.open();
    EXPECT_FALSE(get_in_time(f));
    // Once the job returns its strong reference goes, which the test waits for rather than checks
    // at once.
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

TEST(WeakExecutor, OverAStoppedQueueFailsWithJobQueueStopped) {
    executor stopped;
    {
        job_queue q("gone", 0, 1, 0);
        // The copy outlives the queue, and posts through it still reach the stopped queue, which
        // fails them.
        stopped = q;
    }
    auto o = std::make_shared<int>(1);
    auto f = weak_executor(stopped, o).async([] { return 1; }, "x");
    EXPECT_EQ(failure_text(std::move(f)), "executor_error, job_queue_stopped");
}

TEST(ScopedExecutor, ClosingWaitsForARunningJobThenRefusesLaterOnes) {
    // Held in an optional so the test can close the scope with reset while the copy lives on.
    std::optional<scoped_executor> scope(std::in_place, immediate_executor());
    executor copy = *scope;
    gate inside, release;
    std::atomic<bool> job_returned{false};
    // The immediate executor runs the job on this thread, so the worker stays inside the job until
    // release opens.
    BoundedThread worker(
        [&] {
            copy.post(guarded_job([&] {
                inside.open();
                release.wait();
                job_returned = true;
            }));
        },
        "the posting thread");
    ASSERT_TRUE(inside.wait());
    // Released once the close has begun, which its refusal of new jobs shows.
    BoundedThread releaser(
        [&] {
            EXPECT_TRUE(eventually([&] { return refuses_jobs(copy); }));
            release.open();
        },
        "the releasing thread");
    scope.reset();
    // Set right after reset returns, because closing blocks until the running job has returned.
    EXPECT_TRUE(job_returned);
    worker.join();
    releaser.join();

    auto late = copy.async([] { return 1; }, "late");
    EXPECT_EQ(failure_text(std::move(late)), "executor_error, job_queue_stopped");
}

TEST(ScopedExecutor, ClosedScopeStillHandsJobsToTheTargetWhichFailThem) {
    job_queue q("scope target", 0, 1, 0);
    executor copy;
    {
        scoped_executor scope(q);
        copy = scope;
    }
    auto f = copy.async([] { return 1; }, "after close");
    EXPECT_EQ(failure_text(std::move(f)), "executor_error, job_queue_stopped");
}

TEST(ScopedExecutor, ClosingUnderSteadyLoadDoesNotStarve) {
    // Four threads keep starting jobs in the scope; closing must still end.
    std::optional<scoped_executor> scope(std::in_place, immediate_executor());
    executor copy = *scope;
    std::atomic<bool> quit{false};
    std::atomic<int> started{0};
    std::atomic<int> refused{0};
    std::deque<BoundedThread> load;
    for (int t = 0; t < 4; ++t) {
        load.emplace_back(
            [&] {
                while (!quit) {
                    // The probe is itself a post: once refused, the thread counts it and tries
                    // again without posting real work.
                    if (refuses_jobs(copy)) {
                        refused.fetch_add(1);
                        continue;
                    }
                    copy.post(guarded_job([&] {
                        started.fetch_add(1);
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                    }));
                }
            },
            "a loading thread");
    }
    // The load stops however the test leaves, before its threads are joined.
    struct QuitAtExit {
        std::atomic<bool>& quit;
        ~QuitAtExit() { quit = true; }
    } quit_at_exit{quit};
    ASSERT_TRUE(eventually([&] { return started.load() > 20; }));
    scope.reset();
    // A job counts itself as soon as it starts, and reset waits for started jobs, so any later
    // rise in started means a job got past a closed scope.
    const int after_close = started.load();
    // Every load thread goes on posting; hundreds of refusals later still
    // nothing has started.
    EXPECT_TRUE(eventually([&] { return refused.load() > 400; }));
    EXPECT_EQ(started.load(), after_close);
    quit = true;
    for (auto& t : load) {
        t.join();
    }
}

TEST(WeakOverScoped, GuardsRunScopeFirstThenOwner) {
    // A weak executor over a scoped executor over a queue: the scope's guard
    // is installed last and runs first.
    const struct {
        bool scope_open;
        bool owner_alive;
        const char* outcome;
    } cases[] = {
        {false, false, "executor_error, job_queue_stopped"},
        {false, true, "executor_error, job_queue_stopped"},
        {true, false, "executor_error, capture_expired"},
        {true, true, "ran"},
    };
    // A closed scope gives job_queue_stopped whatever the owner's state, because its guard runs
    // first; the owner's guard is reached only while the scope is open.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.scope_open ? "open" : "closed") + "/" +
                     (c.owner_alive ? "alive" : "gone"));
        job_queue q("guard order", 0, 1, 0);
        gate release;
        q.post(job([&] { release.wait(); }, nullptr, "blocker"));
        std::optional<scoped_executor> scope(std::in_place, q);
        auto o = std::make_shared<int>(7);
        auto f = weak_executor(*scope, o).async([] { return std::string("ran"); }, "guarded");
        if (!c.scope_open) {
            scope.reset();
        }
        if (!c.owner_alive) {
            o.reset();
        }
        release.open();
        std::string outcome;
        try {
            outcome = get_in_time(f);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(ScopedExecutor, ClosingFromInsideItsOwnJobDoesNotWaitForItself) {
    // The job runs inside post on the immediate executor, so closing from inside it must not wait
    // for itself, or post would never return.
    auto scope =
        std::make_shared<std::optional<scoped_executor>>(std::in_place, immediate_executor());
    executor copy = **scope;
    bool closed_inside = false;
    copy.post(guarded_job([&] {
        scope->reset();
        closed_inside = true;
    }));
    EXPECT_TRUE(closed_inside);
    bool ran_later = false;
    copy.post(guarded_job([&] { ran_later = true; }));
    // The close has finished, so the scope's guard refuses this job and its work never runs.
    EXPECT_FALSE(ran_later);
}

TEST(ScopedExecutor, ClosingFromInsideItsOwnJobWaitsForItsJobOnAnotherThread) {
    // Shared with the threads: a closer that never returns is left behind.
    struct scene {
        std::optional<scoped_executor> scope{std::in_place, immediate_executor()};
        executor copy{*scope};
        gate other_inside, release_other, closed;
        std::atomic<bool> other_returned{false};
        std::atomic<bool> other_returned_before_close{false};
    };
    // Shared through a pointer so that a closer left detached still finds the scene alive.
    auto s = std::make_shared<scene>();
    BoundedThread other(
        [s] {
            s->copy.post(guarded_job([s] {
                s->other_inside.open();
                s->release_other.wait();
                s->other_returned = true;
            }));
        },
        "the other thread");
    ASSERT_TRUE(s->other_inside.wait());
    // This close must wait for the other thread's job but not for the job it runs in.
    std::thread closer([s] {
        s->copy.post(guarded_job([s] {
            s->scope.reset();
            s->other_returned_before_close = s->other_returned.load();
            s->closed.open();
        }));
    });
    // The other job may end once the close has begun.
    EXPECT_TRUE(eventually([&] { return refuses_jobs(s->copy); }));
    s->release_other.open();
    const bool closed = s->closed.wait();
    EXPECT_TRUE(closed);
    // True only if reset returned after the other job had ended.
    EXPECT_TRUE(s->other_returned_before_close);
    other.join();
    if (closed) {
        closer.join();
    } else {
        // A closer that never finished is detached, so the test fails instead of hanging on join.
        closer.detach();
    }
}

} // namespace
} // namespace ffbtest::core
