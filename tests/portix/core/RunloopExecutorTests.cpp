/*
 * Tests for runloop_executor, whose jobs run only when the owner calls run with the number the
 * delivery function received for them. post queues the job and hands its number to the delivery
 * function on the posting thread. stop fails every pending job with job_queue_stopped, as does any
 * post made after stop or before a delivery function is installed. recorded_loop plays the owner
 * by keeping the numbers, and the last test pumps them on a thread of its own. With delivery
 * tracking enabled, stop also waits for a delivery call still in progress.
 */
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/runloop_executor.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

// A run loop whose delivery function records the numbers.
struct recorded_loop {
    runloop_executor loop;
    std::mutex m;
    std::vector<unsigned> delivered;

    // Kept apart from construction so that a test can post before any delivery function exists.
    void install() {
        // Deliveries come from whichever thread posts, so the vector is guarded by m.
        loop.set_delivery([this](unsigned id) {
            std::lock_guard lock(m);
            delivered.push_back(id);
        });
    }
    // Returns a copy made under the lock, so it can be read while posts go on.
    std::vector<unsigned> numbers() {
        std::lock_guard lock(m);
        return delivered;
    }
};

TEST(RunloopExecutor, RefusesJobsBeforeADeliveryFunctionIsInstalled) {
    recorded_loop r;
    probe_job probe;
    // With no delivery function the job is failed at once; installing one later delivers nothing,
    // so the refused job was not kept.
    r.loop.post(probe.make([] {}));
    EXPECT_EQ(*probe.outcome, "executor_error, job_queue_stopped");
    r.install();
    EXPECT_TRUE(r.numbers().empty());
}

TEST(RunloopExecutor, RunsJobsInTheOrderTheOwnerRunsTheirNumbers) {
    recorded_loop r;
    r.install();
    std::vector<std::string> ran;
    for (const char* name : {"a", "b", "c"}) {
        r.loop.post(job([&ran, name] { ran.push_back(name); }, nullptr, name));
    }
    // Each post has already delivered its number, though no job has run yet.
    const auto n = r.numbers();
    ASSERT_EQ(n.size(), 3u);
    // Numbers follow each other in posting order, e.g. 7, 8 and 9.
    EXPECT_EQ(n[1], n[0] + 1);
    EXPECT_EQ(n[2], n[0] + 2);
    EXPECT_TRUE(ran.empty());
    // Running c first shows that the order of run calls, not of posting, decides.
    r.loop.run(n[2]);
    r.loop.run(n[0]);
    r.loop.run(n[1]);
    EXPECT_EQ(ran, (std::vector<std::string>{"c", "a", "b"}));
    // A number runs once; unknown numbers do nothing.
    r.loop.run(n[0]);
    r.loop.run(12345);
    EXPECT_EQ(ran.size(), 3u);
}

TEST(RunloopExecutor, StopFailsPendingJobsAndLaterRunsDoNothing) {
    recorded_loop r;
    r.install();
    probe_job pending;
    bool ran = false;
    r.loop.post(pending.make([&] { ran = true; }));
    const unsigned id = r.numbers().at(0);
    r.loop.stop();
    EXPECT_EQ(*pending.outcome, "executor_error, job_queue_stopped");
    // After stop the number is forgotten: running it neither runs nor fails the job again.
    r.loop.run(id);
    EXPECT_FALSE(ran);

    probe_job late;
    r.loop.post(late.make([] {}));
    EXPECT_EQ(*late.outcome, "executor_error, job_queue_stopped");
    // Still one number: a post after stop is failed and never delivered.
    EXPECT_EQ(r.numbers().size(), 1u);
    r.loop.stop();
}

TEST(RunloopExecutor, StopFailsSeveralPendingJobsOldestFirst) {
    recorded_loop r;
    r.install();
    std::vector<int> failed;
    for (int i = 0; i < 4; ++i) {
        // A job records its index only when invoker->call throws executor_error, which the
        // expectation below requires stop to cause for each job, in posting order.
        auto invoker = std::make_shared<job::invoker>();
        r.loop.post(job(
            [&failed, invoker, i] {
                try {
                    invoker->call([] {});
                } catch (const executor_error&) {
                    failed.push_back(i);
                }
            },
            invoker, "pending"));
    }
    r.loop.stop();
    EXPECT_EQ(failed, (std::vector<int>{0, 1, 2, 3}));
}

TEST(RunloopExecutor, SecondDeliveryFunctionIsIgnored) {
    recorded_loop r;
    r.install();
    bool second_called = false;
    // Neither a second function nor nullptr replaces the first one.
    r.loop.set_delivery([&](unsigned) { second_called = true; });
    r.loop.set_delivery(nullptr);
    r.loop.post(job([] {}, nullptr, "one"));
    EXPECT_FALSE(second_called);
    EXPECT_EQ(r.numbers().size(), 1u);
}

TEST(RunloopExecutor, ExceptionsOfAJobReachTheCallerOfRun) {
    recorded_loop r;
    r.install();
    r.loop.post(job([] { throw std::runtime_error("foreign"); }, nullptr, "thrower"));
    // run does not catch what the job throws.
    EXPECT_THROW(r.loop.run(r.numbers().at(0)), std::runtime_error);
}

TEST(RunloopExecutor, TrackedStopWaitsForADeliveryInProgress) {
    runloop_executor loop;
    // Without tracking, stop would not wait for the delivery held below.
    loop.enable_delivery_tracking();
    gate in_delivery, leave_delivery;
    std::atomic<bool> delivery_done{false};
    std::atomic<bool> first_delivery{true};
    loop.set_delivery([&](unsigned) {
        // Only the first delivery is held; the probes below pass through.
        if (first_delivery.exchange(false)) {
            in_delivery.open();
            leave_delivery.wait();
            delivery_done = true;
        }
    });
    probe_job probe;
    // The delivery runs on this thread and blocks it inside post.
    BoundedThread poster([&] { loop.post(probe.make([] {})); }, "the posting thread");
    ASSERT_TRUE(in_delivery.wait());
    // Released once stop has begun, which its refusal of new jobs shows.
    BoundedThread releaser(
        [&] {
            // The delivery is let go only after stop has started, so stop can return only by
            // waiting for it.
            EXPECT_TRUE(eventually([&] { return refuses_jobs(loop); }));
            leave_delivery.open();
        },
        "the releasing thread");
    loop.stop();
    EXPECT_TRUE(delivery_done);
    poster.join();
    releaser.join();
    // The probe's job was delivered but never run, so stop failed it.
    EXPECT_EQ(*probe.outcome, "executor_error, job_queue_stopped");
}

TEST(RunloopExecutor, OwnerThreadPumpsJobsFromManyPosters) {
    // The owner's message queue: numbers carried over to the owner thread.
    std::mutex m;
    std::condition_variable cv;
    std::vector<unsigned> inbox;
    bool quit = false;
    runloop_executor loop;
    loop.enable_delivery_tracking();
    loop.set_delivery([&](unsigned id) {
        {
            std::lock_guard lock(m);
            inbox.push_back(id);
        }
        cv.notify_one();
    });
    std::thread::id owner_id;
    BoundedThread owner(
        [&] {
            owner_id = std::this_thread::get_id();
            std::unique_lock lock(m);
            for (;;) {
                // Woken either by a delivery or by quit; an empty inbox after waking means quit.
                cv.wait(lock, [&] { return quit || !inbox.empty(); });
                if (inbox.empty()) {
                    return;
                }
                std::vector<unsigned> batch;
                // The batch is taken out and m released, so posters' deliveries are not blocked
                // while the jobs run.
                batch.swap(inbox);
                lock.unlock();
                for (unsigned id : batch) {
                    loop.run(id);
                }
                lock.lock();
            }
        },
        "the owner thread");
    std::atomic<int> on_owner{0};
    std::vector<std::thread> posters;
    // Each poster writes only slots t * 16 to t * 16 + 15, so no two threads touch the same
    // element.
    std::vector<future<int>> results(64);
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < 16; ++i) {
                results[t * 16 + i] = loop.async(
                    [&, v = t * 16 + i] {
                        // Counts jobs run by the owner's run calls; all 64 must be.
                        if (std::this_thread::get_id() == owner_id) {
                            on_owner.fetch_add(1);
                        }
                        return v;
                    },
                    "pumped");
            }
        });
    }
    for (auto& p : posters) {
        p.join();
    }
    for (int i = 0; i < 64; ++i) {
        if (ready_in_time(results[i])) {
            EXPECT_EQ(results[i].get(), i);
        } else {
            ADD_FAILURE() << "job " << i << " never ran";
        }
    }
    {
        std::lock_guard lock(m);
        // Set only after every result is in, so the owner has nothing left to run when it quits.
        quit = true;
    }
    cv.notify_one();
    owner.join();
    loop.stop();
    EXPECT_EQ(on_owner.load(), 64);
}

} // namespace
} // namespace ffbtest::core
