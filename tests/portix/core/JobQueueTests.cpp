/*
 * Tests job_queue and job_queue_impl. The areas covered are single-worker ordering and thread
 * naming, per-thread context flags, and the ways a queue stops: waiting, from inside a job,
 * detached, or through the owner's destruction. Further tests cover surviving throwing jobs, idle
 * worker reaping and reuse, swap, the process-wide threadpool and set_thread_name.
 * current_thread_name reads a thread's name back from the platform. starved_queue makes worker
 * creation throw, so that the post path's handling of that failure can be observed. Tests
 * coordinate through gates, poll with eventually and read worker counts from the impl.
 */
#include "core/executor_context.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/job_queue.hpp"
#include "core/job_queue_impl.hpp"
#include "core/thread_name.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace ffbtest::core {
namespace {

using namespace portix;

// The calling thread's name as the platform reports it; nothing where the
// platform cannot tell (Windows without GetThreadDescription).
std::optional<std::string> current_thread_name() {
#ifdef _WIN32
    using get_fn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    FARPROC proc = nullptr;
    // GetThreadDescription is looked up at run time in either module, so a system without it
    // reports nullopt instead of failing to load. The first module that has it wins.
    for (const wchar_t* module_name : {L"Kernel32.dll", L"KernelBase.dll"}) {
        if (HMODULE module = GetModuleHandleW(module_name); module != nullptr && proc == nullptr) {
            proc = GetProcAddress(module, "GetThreadDescription");
        }
    }
    if (proc == nullptr) {
        return std::nullopt;
    }
    auto fn = reinterpret_cast<get_fn>(reinterpret_cast<void (*)()>(proc));
    PWSTR text = nullptr;
    // The description buffer is only freed after a successful call that returned one.
    if (FAILED(fn(GetCurrentThread(), &text)) || text == nullptr) {
        return std::nullopt;
    }
    std::string utf8;
    // The first call asks for the size including the terminator; for example, "ab" gives 3. The
    // final resize then drops that terminating NUL, and a length of 1 (an empty name) leaves utf8
    // empty.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length > 1) {
        utf8.resize(static_cast<std::size_t>(length));
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), length, nullptr, nullptr);
        utf8.resize(static_cast<std::size_t>(length - 1));
    }
    // GetThreadDescription allocates the text with LocalAlloc, so it is released here.
    LocalFree(text);
    return utf8;
#else
    // The buffer is large enough for the 16 bytes that Linux keeps for a thread name.
    char buffer[32] = {};
    if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) {
        return std::nullopt;
    }
    return std::string(buffer);
#endif
}

// A queue whose thread creation can be made to fail, as when the system has
// no threads left to give.
class starved_queue : public job_queue_impl {
public:
    using job_queue_impl::job_queue_impl;
    // Atomic, because the test flips it between posts while the queue may be starting workers.
    std::atomic<bool> refuse_threads{false};

protected:
    // Throws the same error type that std::thread construction reports when no thread can be
    // created, so the queue's post path meets that failure.
    std::thread start_worker() override {
        if (refuse_threads) {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return job_queue_impl::start_worker();
    }
};

TEST(JobQueue, SingleWorkerRunsJobsInOrderOneAtATimeOnOneNamedThread) {
    job_queue q("serial jobs", 0, 1, 0);
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::vector<std::optional<std::string>> names;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    const int count = 50;
    std::vector<future<void>> done;
    for (int i = 0; i < count; ++i) {
        done.push_back(q.async(
            [&, i] {
                // inside counts jobs running at once; any count above zero on entry means two jobs
                // overlapped.
                if (inside.fetch_add(1) != 0) {
                    overlapped = true;
                }
                std::this_thread::yield();
                {
                    std::lock_guard lock(m);
                    order.push_back(i);
                    threads.push_back(std::this_thread::get_id());
                    // Read inside the job, so the name is the worker's own.
                    names.push_back(current_thread_name());
                }
                inside.fetch_sub(1);
            },
            "ordered"));
    }
    for (auto& f : done) {
        get_in_time(f);
    }
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(threads[i], threads[0]);
    }
    // Platforms without thread descriptions report nothing.
    if (names[0]) {
        EXPECT_EQ(*names[0], "serial jobs");
    }
}

TEST(JobQueue, SingleWorkerRegistersItsQueueAndMustNotBlockFollowsTheFlag) {
    job_queue serial("internal", 1, 1, 0);
    job_queue pool("pool", 0, 0, 1);
    auto serial_view = serial.async(
        [&] {
            // Returns both flags as seen by a worker of the serial queue: must_not_block, and
            // whether that worker's thread_executors holds serial itself.
            return std::make_pair(must_not_block,
                                  thread_executors != nullptr &&
                                      thread_executors->count(static_cast<executor&>(serial)) == 1);
        },
        "look");
    auto pool_view = pool.async(
        [] { return std::make_pair(must_not_block, thread_executors == nullptr); }, "look");
    const auto s = get_in_time(serial_view);
    const auto p = get_in_time(pool_view);
    EXPECT_TRUE(s.first);
    EXPECT_TRUE(s.second);
    EXPECT_FALSE(p.first);
    EXPECT_TRUE(p.second) << "a pool worker runs no queue of its own";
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
    // Waits until the first job is running, so the next three are certain to be queued behind it.
    ASSERT_TRUE(started.wait());

    std::mutex m;
    std::vector<std::string> failures;
    std::vector<probe_job> probes(3);
    for (int i = 0; i < 3; ++i) {
        auto inv = probes[i].invoker;
        q.post(job(
            [&, inv, i] {
                try {
                    // The work asks its invoker to run. When stop fails the job, this call throws
                    // the stop error, and the work records it with its index so the order of
                    // failures can be checked.
                    inv->call([] {});
                } catch (const executor_error& e) {
                    std::lock_guard lock(m);
                    failures.push_back(std::to_string(i) + " " + e.what());
                }
            },
            inv, "queued"));
    }
    // Released once stop has begun, which its refusal of new jobs shows.
    std::thread releaser([&] {
        EXPECT_TRUE(eventually([&] { return refuses_jobs(q); }));
        release.open();
    });
    // Blocks until the running job finishes. It cannot finish until releaser opens the gate, which
    // happens only once stop is refusing new jobs.
    q.stop();
    releaser.join();
    EXPECT_TRUE(first_finished);
    // Queued jobs are failed oldest first: 0, 1, 2.
    EXPECT_EQ(failures, (std::vector<std::string>{"0 executor_error, job_queue_stopped",
                                                  "1 executor_error, job_queue_stopped",
                                                  "2 executor_error, job_queue_stopped"}));

    // Later posts fail at once on the posting thread; a second stop does nothing.
    probe_job late;
    // Posting after stop fails at once on this thread, so the outcome can be read without waiting.
    q.post(late.make([] {}));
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
            // Waits until the second job is queued, so the stop inside this job has something left
            // to fail.
            queued.wait();
            // Stopping from the queue's own worker must not wait for the job that is running,
            // which is this one; otherwise stop_returned would never be set.
            q.stop();
            stop_returned = true;
            finished.open();
        },
        nullptr, "stopper"));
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
        // copy shares the queue's implementation, which the owner stops when it is destroyed, so
        // the later async fails with job_queue_stopped.
        copy = q;
    }
    auto f = copy.async([] { return 3; }, "late");
    EXPECT_EQ(failure_text(std::move(f)), "executor_error, job_queue_stopped");
}

TEST(JobQueue, AThrowingJobDoesNotEndTheWorker) {
    job_queue q("throwing", 0, 1, 0);
    q.post(job([] { throw std::runtime_error("foreign failure"); }, nullptr, "thrower"));
    // A non-standard exception is survived too. The "next" job still runs on the queue afterwards.
    q.post(job([] { throw 42; }, nullptr, "non-standard thrower"));
    auto f = q.async([] { return std::string("next"); }, "next");
    EXPECT_EQ(get_in_time(f), "next");
}

TEST(JobQueue, IdleWorkersEndAndAreReaped) {
    job_queue q("idle pool", 0, 0, 1);
    auto impl = q.queue_impl();
    // A burst of blocked jobs needs one worker each.
    gate release;
    std::atomic<int> running{0};
    std::vector<future<void>> done;
    // Six jobs that block until the gate opens each take a worker, so the pool grows to six
    // threads.
    for (int i = 0; i < 6; ++i) {
        done.push_back(q.async(
            [&] {
                running.fetch_add(1);
                release.wait();
            },
            "burst"));
    }
    ASSERT_TRUE(eventually([&] { return running.load() == 6; }));
    EXPECT_EQ(impl->thread_count(), 6u);
    release.open();
    for (auto& f : done) {
        get_in_time(f);
    }
    // After a second without work every worker has ended; the next post
    // joins their thread objects so that they do not pile up.
    ASSERT_TRUE(eventually([&] { return impl->live_worker_count() == 0; }));
    // The workers have ended, but their thread objects are still held until the next post joins
    // them. That post then leaves only the one new worker's thread.
    EXPECT_EQ(impl->thread_count(), 6u);
    get_in_time(q.async([] {}, "after idle"));
    EXPECT_EQ(impl->thread_count(), 1u);
}

TEST(JobQueue, SwapExchangesImplementations) {
    job_queue a("a", 0, 1, 0);
    job_queue b("b", 0, 1, 0);
    auto ia = a.get_impl();
    auto ib = b.get_impl();
    // swap exchanges the implementations; each handle now holds the other's.
    a.swap(b);
    EXPECT_EQ(a.get_impl(), ib);
    EXPECT_EQ(b.get_impl(), ia);
}

TEST(Threadpool, IsOneQueueWhoseWorkersMayBlock) {
    // threadpool() returns a handle to one implementation every time, and its workers run with
    // must_not_block false.
    EXPECT_EQ(threadpool().get_impl(), threadpool().get_impl());
    auto f = threadpool().async([] { return must_not_block; }, "pool look");
    EXPECT_FALSE(get_in_time(f));
}

TEST(ThreadName, NamesTheCallingThread) {
    if (!current_thread_name()) {
        GTEST_SKIP() << "this platform cannot read thread names back";
    }
    const std::string long_name = "a rather long thread name beyond limits";
#ifdef _WIN32
    const std::string long_kept = long_name;
#else
    // Linux keeps 15 bytes.
    const std::string long_kept = long_name.substr(0, 15);
#endif
    const struct {
        std::string given;
        std::string read_back;
    } cases[] = {
        {"portix worker", "portix worker"},
        {"w\xc3\xb6rker", "w\xc3\xb6rker"}, // UTF-8
        {long_name, long_kept},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        std::optional<std::string> seen;
        // Runs on a separate thread so that renaming never touches the test thread's name.
        std::thread([&] {
            set_thread_name(c.given);
            seen = current_thread_name();
        }).join();
        EXPECT_EQ(seen, c.read_back);
    }
}

TEST(JobQueue, DetachedStopDoesNotWaitForARunningJob) {
    // The module-unload path: nothing is joined.
    job_queue q("unload", 0, 1, 0); // one worker, so the second job stays queued
    gate started, release;
    std::atomic<bool> finished{false};
    // Blocks the queue's worker until release opens, so the second job stays queued when the queue
    // is stopped.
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
    // Returns without joining, so the running job is still unfinished, yet the queued job has
    // already failed.
    q.queue_impl()->stop_detached();
    EXPECT_FALSE(finished);
    EXPECT_EQ(*queued.outcome, "executor_error, job_queue_stopped");
    release.open();
    // The detached worker still completes its job once the gate opens.
    EXPECT_TRUE(eventually([&] { return finished.load(); }));
}

TEST(JobQueue, ThreadCreationFailureAfterAnIdleWorkerEndedLeavesTheJobQueued) {
    auto q = std::make_shared<starved_queue>("starved", 0, 0, 1);
    executor e(q);
    // The first job starts the only worker, which later ends on its idle time-out.
    get_in_time(e.async([] {}, "first"));
    // The worker ends on its idle time-out; its thread waits to be joined by
    // the next post.
    ASSERT_TRUE(eventually([&] { return q->live_worker_count() == 0; }));
    ASSERT_EQ(q->thread_count(), 1u);

    q->refuse_threads = true;
    probe_job queued;
    // post throws, yet the job stays queued with no outcome, and the ended worker's thread has
    // been joined, so thread_count drops to 0.
    EXPECT_THROW(q->post(queued.make([] {})), std::system_error);
    EXPECT_EQ(q->thread_count(), 0u);
    EXPECT_EQ(*queued.outcome, "");

    // The next worker takes it, before the job that started that worker.
    q->refuse_threads = false;
    // The new worker takes the older stranded job first, so its outcome reads "ran" by the time
    // "next" completes.
    EXPECT_EQ(get_in_time(e.async([] { return 1; }, "next")), 1);
    EXPECT_EQ(*queued.outcome, "ran");
    q->stop();

    // Without any worker, stop fails what is queued.
    auto fresh = std::make_shared<starved_queue>("starved from the start", 0, 0, 1);
    fresh->refuse_threads = true;
    probe_job stranded;
    // The job is queued although no worker could be created.
    EXPECT_THROW(fresh->post(stranded.make([] {})), std::system_error);
    EXPECT_EQ(*stranded.outcome, "");
    // With no worker at all, stop itself fails the queued job.
    fresh->stop();
    EXPECT_EQ(*stranded.outcome, "executor_error, job_queue_stopped");
}

TEST(JobQueue, StopWithSeveralIdleWorkersAndNoIdleTimeoutReturns) {
    auto q = std::make_shared<job_queue_impl>("idle for ever", 0, 0, 0);
    executor e(q);
    gate release;
    std::atomic<int> running{0};
    std::vector<future<void>> done;
    for (int i = 0; i < 3; ++i) {
        // Three jobs held at the gate force three workers. After the gate opens, all three become
        // idle and, with no idle time-out here, would wait for ever.
        done.push_back(e.async(
            [&] {
                running.fetch_add(1);
                release.wait();
            },
            "burst"));
    }
    ASSERT_TRUE(eventually([&] { return running.load() == 3; }));
    release.open();
    for (auto& f : done) {
        get_in_time(f);
    }
    ASSERT_TRUE(eventually([&] { return q->idle_worker_count() == 3; }));
    // stop has to wake and join every idle worker. finishes_in_time catches a hang, and a
    // thread_count of 0 shows that all three threads were joined.
    EXPECT_TRUE(finishes_in_time([q] { q->stop(); }));
    EXPECT_EQ(q->thread_count(), 0u);
}

TEST(JobQueue, APoolHandsJobsToAnIdleWorkerBeforeStartingAnother) {
    job_queue q("reusing pool", 0, 0, 0);
    auto impl = q.queue_impl();
    const auto first = get_in_time(q.async([] { return std::this_thread::get_id(); }, "first"));
    for (int round = 0; round < 3; ++round) {
        // Waits until the single worker is idle again. The next job must go to that same thread
        // instead of to a new one, which the equal thread id and a thread_count of 1 show.
        ASSERT_TRUE(eventually([&] { return impl->idle_worker_count() == 1; }));
        EXPECT_EQ(get_in_time(q.async([] { return std::this_thread::get_id(); }, "again")), first);
        EXPECT_EQ(impl->thread_count(), 1u);
    }
}

} // namespace
} // namespace ffbtest::core
