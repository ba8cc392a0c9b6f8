/*
 * Tests of job_queue and threadpool: job order and naming with one worker, the must_not_block flag
 * and thread_executors seen from inside a job, how stop, a detached stop and destroying the owner
 * fail queued and later jobs, and how idle pool workers end and are reaped. The tests build
 * single-worker queues with the arguments (…, 0, 1, 0) and a growing pool with (…, 0, 0, 1).
 * Cross-thread steps are ordered with gates and probe_job outcomes, and with eventually() where
 * only polling can tell.
 */
#include "core/executor_context.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/job_queue.hpp"
#include "core/job_queue_impl.hpp"
#include "core/thread_name.hpp"
#include "runtime_test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

using namespace portix;
using portix_test::eventually;
using portix_test::gate;
using portix_test::probe_job;

namespace {

// The calling thread's name as the platform reports it ("" when unknown).
std::string current_thread_name() {
#ifdef _WIN32
    using get_fn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // GetThreadDescription is looked up at run time, so a Windows without it yields "" instead of
    // failing to load.
    HMODULE kernel = GetModuleHandleW(L"Kernel32.dll");
    FARPROC proc = kernel ? GetProcAddress(kernel, "GetThreadDescription") : nullptr;
    if (proc == nullptr) {
        return "";
    }
    auto fn = reinterpret_cast<get_fn>(reinterpret_cast<void (*)()>(proc));
    PWSTR text = nullptr;
    if (FAILED(fn(GetCurrentThread(), &text)) || text == nullptr) {
        return "";
    }
    // Each UTF-16 unit is cast to char, which keeps ASCII names intact and mangles any other
    // character.
    std::string narrow;
    for (PWSTR p = text; *p; ++p) {
        narrow.push_back(static_cast<char>(*p));
    }
    // The description string is allocated by the system and must be freed with LocalFree.
    LocalFree(text);
    return narrow;
#else
    // The buffer is zeroed, so a failed pthread_getname_np returns "" rather than garbage.
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    return buffer;
#endif
}

} // namespace

TEST(JobQueue, SingleWorkerRunsJobsInOrderOneAtATimeOnOneNamedThread) {
    job_queue q("serial jobs", 0, 1, 0);
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::string> names;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const int count = 50;
    std::vector<future<void>> done;
    for (int i = 0; i < count; ++i) {
        done.push_back(q.async(
            [&, i] {
                // fetch_add returns the previous count, so a nonzero value means another job was
                // inside at the same time.
                if (inside.fetch_add(1) != 0) {
                    overlapped = true;
                }
                // Yielding widens the window in which a second worker, if there were one, could
                // enter.
                std::this_thread::yield();
                {
                    std::lock_guard lock(m);
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                    names.push_back(current_thread_name());
                }
                inside.fetch_sub(1);
            },
            "ordered"));
    }
    for (auto& f : done) {
        f.get();
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], threads[0]);
    }
    // Platforms without thread descriptions report nothing.
    if (!names[0].empty()) {
        // Compared as a prefix because platforms may truncate thread names (Linux keeps at most 15
        // characters).
        EXPECT_EQ(names[0], std::string("serial jobs").substr(0, names[0].size()));
    }
}

// Both values are read inside the jobs, on the worker threads, because they describe the calling
// thread; the serial queue's first argument of 1 is what this test expects to turn must_not_block
// on.
TEST(JobQueue, SingleWorkerRegistersItsQueueAndMustNotBlockFollowsTheFlag) {
    job_queue serial("internal", 1, 1, 0);
    job_queue pool("pool", 0, 0, 1);
    auto serial_view = serial.async(
        [&] {
            return std::make_pair(must_not_block,
                                  thread_executors.count(static_cast<executor&>(serial)) == 1);
        },
        "look");
    auto pool_view =
        pool.async([] { return std::make_pair(must_not_block, thread_executors.size()); }, "look");
    const auto s = serial_view.get();
    const auto p = pool_view.get();
    EXPECT_TRUE(s.first);
    EXPECT_TRUE(s.second);
    EXPECT_FALSE(p.first);
    EXPECT_EQ(p.second, 0u);
}

TEST(JobQueue, StopWaitsForTheRunningJobThenFailsQueuedJobsOldestFirst) {
    job_queue q("stopping", 0, 1, 0);
    gate started, release;
    std::atomic<bool> first_finished{false};
    q.post(job(
        [&] {
            started.open();
            release.wait();
            first_finished = true;
        },
        nullptr, "running"));
    // Waiting for the first job to start keeps the three later jobs queued behind the single
    // worker when stop() runs.
    ASSERT_TRUE(started.wait());

    std::mutex m;
    std::vector<std::string> failures;
    std::vector<probe_job> probes(3);
    for (int i = 0; i < 3; ++i) {
        auto inv = probes[i].invoker;
        q.post(job(
            [&, inv, i] {
                try {
                    inv->call([] {});
                } catch (const executor_error& e) {
                    std::lock_guard lock(m);
                    // Each job's index is stored with its error text, so the expected vector
                    // checks both the error and the oldest-first order.
                    failures.push_back(std::to_string(i) + " " + e.what());
                }
            },
            inv, "queued"));
    }
    // The release comes 20 ms later, while stop() is already running, so stop() must wait for the
    // running job; first_finished confirms that it did.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.open();
    });
    q.stop();
    releaser.join();
    EXPECT_TRUE(first_finished);
    EXPECT_EQ(failures, (std::vector<std::string>{"0 executor_error, job_queue_stopped",
                                                  "1 executor_error, job_queue_stopped",
                                                  "2 executor_error, job_queue_stopped"}));

    // Later posts fail at once on the posting thread; a second stop does nothing.
    probe_job late;
    q.post(late.make([] {}));
    // The outcome is read at once with no wait, which holds only if a post after stop fails on the
    // posting thread.
    EXPECT_EQ(*late.outcome, "executor_error, job_queue_stopped");
    q.stop();
}

TEST(JobQueue, StopFromInsideItsOwnJobFailsQueuedJobsAndReturns) {
    job_queue q("self stop", 0, 1, 0);
    gate queued;
    gate finished;
    std::atomic<bool> stop_returned{false};
    probe_job waiting;
    q.post(job(
        [&] {
            queued.wait();
            // stop() is called on the queue's own worker and must not wait for the job that called
            // it, or it would never return.
            q.stop();
            stop_returned = true;
            finished.open();
        },
        nullptr, "stopper"));
    // Posted while the first job still blocks on the gate, so this job is still queued when stop()
    // runs.
    q.post(waiting.make([] {}));
    queued.open();
    ASSERT_TRUE(finished.wait());
    EXPECT_TRUE(stop_returned);
    EXPECT_EQ(*waiting.outcome, "executor_error, job_queue_stopped");
}

TEST(JobQueue, DestroyingTheOwnerFailsLaterPostsThroughCopies) {
    executor copy;
    {
        job_queue q("short lived", 0, 1, 0);
        // The executor copy outlives the job_queue that owns the implementation; posting through
        // it after the owner is gone must fail rather than run.
        copy = q;
    }
    auto f = copy.async([] { return 3; }, "late");
    EXPECT_EQ(portix_test::failure_text(std::move(f)), "executor_error, job_queue_stopped");
}

TEST(JobQueue, AThrowingJobDoesNotEndTheWorker) {
    job_queue q("throwing", 0, 1, 0);
    q.post(job([] { throw std::runtime_error("foreign failure"); }, nullptr, "thrower"));
    // A non-std::exception throw is covered as well; the following job still runs and returns
    // "next".
    q.post(job([] { throw 42; }, nullptr, "non-standard thrower"));
    auto f = q.async([] { return std::string("next"); }, "next");
    EXPECT_EQ(f.get(), "next");
}

TEST(JobQueue, IdleWorkersEndAndAreReaped) {
    job_queue q("idle pool", 0, 0, 1);
    auto impl = q.queue_impl();
    // A burst of blocked jobs needs one worker each.
    gate release;
    std::atomic<int> running{0};
    std::vector<future<void>> done;
    for (int i = 0; i < 6; ++i) {
        done.push_back(q.async(
            [&] {
                running.fetch_add(1);
                release.wait();
            },
            "burst"));
    }
    ASSERT_TRUE(eventually([&] { return running.load() == 6; }));
    // Every job blocks until release, so six running jobs need six worker threads.
    EXPECT_EQ(impl->thread_count(), 6u);
    release.open();
    for (auto& f : done) {
        f.get();
    }
    // After a second without work every worker has ended; the next post
    // joins their thread objects so that they do not pile up.
    ASSERT_TRUE(eventually([&] { return impl->live_worker_count() == 0; }));
    // The workers have ended but their thread objects remain until the next post joins them.
    EXPECT_EQ(impl->thread_count(), 6u);
    q.async([] {}, "after idle").get();
    // The post joins the six ended threads and starts one worker for itself, leaving a count of 1.
    EXPECT_EQ(impl->thread_count(), 1u);
}

TEST(JobQueue, SwapExchangesImplementations) {
    job_queue a("a", 0, 1, 0);
    job_queue b("b", 0, 1, 0);
    auto ia = a.get_impl();
    auto ib = b.get_impl();
    a.swap(b);
    EXPECT_EQ(a.get_impl(), ib);
    EXPECT_EQ(b.get_impl(), ia);
}

TEST(Threadpool, IsOneQueueWhoseWorkersMayBlock) {
    // Each threadpool() call must hand back the same implementation.
    EXPECT_EQ(threadpool().get_impl(), threadpool().get_impl());
    auto f = threadpool().async([] { return must_not_block; }, "pool look");
    EXPECT_FALSE(f.get());
}

TEST(ThreadName, NamingTheCallingThreadDoesNotFail) {
    std::thread([] {
        // Both an empty name and one beyond platform limits (Linux allows 15 characters) must be
        // accepted without error.
        set_thread_name("");
        set_thread_name("a rather long thread name beyond limits");
    }).join();
}

TEST(JobQueue, DetachedStopDoesNotWaitForARunningJob) {
    // The module-unload path: nothing is joined.
    job_queue q("unload", 0, 1, 0); // one worker, so the second job stays queued
    gate started, release;
    std::atomic<bool> finished{false};
    q.post(job(
        [&] {
            started.open();
            release.wait();
            finished = true;
        },
        nullptr, "still running"));
    ASSERT_TRUE(started.wait());
    probe_job queued;
    q.post(queued.make([] {}));
    // stop_detached returns while the first job is still blocked on release; the queued job fails
    // immediately.
    q.queue_impl()->stop_detached();
    EXPECT_FALSE(finished);
    EXPECT_EQ(*queued.outcome, "executor_error, job_queue_stopped");
    release.open();
    // The detached worker still finishes its job once released.
    EXPECT_TRUE(eventually([&] { return finished.load(); }));
}
