// Many threads completing, continuing, posting and subscribing at once; the
// sanitizer builds check these for races and leaks.
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/scoped_executor.hpp"
#include "core/weak_executor.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

constexpr int thread_count = 8;

// A deque, since adding at its end never moves the threads already started; body is borrowed and
// outlives them because all are joined before returning.
void run_threads(int count, const std::function<void(int)>& body) {
    std::deque<BoundedThread> threads;
    for (int t = 0; t < count; ++t) {
        threads.emplace_back([&body, t] { body(t); }, "a racing thread");
    }
    for (auto& t : threads) {
        t.join();
    }
}

// An interface with a single event, onTick, for the Producer and Subscribers below.
class IICounter {
public:
    class Tick {
    public:
        virtual void onTick(int) {}
        virtual ~Tick() = default;
    };
};

class counting_subscriber : public Subscriber<IICounter::Tick> {
public:
    // Counted atomically because ticks arrive from the notifying thread and from the queue.
    void onTick(int) override { ticks.fetch_add(1); }
    std::atomic<int> ticks{0};
};

TEST(RuntimeConcurrency, CompletionRacesWithAttachingContinuations) {
    // Each round: one thread completes while others attach continuations on
    // several executors; every continuation runs exactly once.
    job_queue serial("race serial", 0, 1, 0);
    for (int round = 0; round < 50; ++round) {
        promise<int> p;
        auto shared = p.get_future();
        std::atomic<int> ran{0};
        std::vector<future<int>> results(thread_count);
        // Threads 0 to 7 attach continuations and thread 8 completes the promise, so completion
        // can come before, among or after the attachments.
        run_threads(thread_count + 1, [&](int t) {
            if (t == thread_count) {
                p.set_value(round);
                return;
            }
            // Each thread works on its own copy of the shared future.
            future<int> mine(shared);
            // With 8 threads, 0, 3 and 6 continue on the immediate executor, 1, 4 and 7 on the
            // serial queue, and 2 and 5 keep the default.
            switch (t % 3) {
            case 0:
                mine.via(immediate_executor());
                break;
            case 1:
                mine.via(serial);
                break;
            default:
                break; // the pool
            }
            results[t] = mine.then(
                [&](future<int> f) {
                    ran.fetch_add(1);
                    return f.get() + 1;
                },
                "racing");
        });
        for (auto& r : results) {
            EXPECT_EQ(get_in_time(r), round + 1);
        }
        // Exactly 8: no continuation ran twice or was dropped.
        EXPECT_EQ(ran.load(), thread_count);
    }
}

TEST(RuntimeConcurrency, ManyPostersOnAPoolAndASerialQueue) {
    job_queue pool("race pool", 0, 0, 1);
    job_queue serial("race serial 2", 0, 1, 0);
    std::atomic<int> sum{0};
    std::vector<std::vector<future<int>>> per_thread(thread_count);
    run_threads(thread_count, [&](int t) {
        for (int i = 0; i < 100; ++i) {
            // Odd i go to the pool and even i to the serial queue, 50 each per thread.
            executor& target = (i % 2) ? static_cast<executor&>(pool) : serial;
            per_thread[t].push_back(target.async(
                [&sum, i] {
                    sum.fetch_add(1);
                    return i;
                },
                "count"));
        }
    });
    for (auto& futures : per_thread) {
        for (int i = 0; i < 100; ++i) {
            EXPECT_EQ(get_in_time(futures[i]), i);
        }
    }
    // 8 threads times 100 jobs: every job ran once.
    EXPECT_EQ(sum.load(), thread_count * 100);
}

TEST(RuntimeConcurrency, StopRacesWithPosters) {
    // Every job either runs or fails with job_queue_stopped; none is lost.
    for (int round = 0; round < 20; ++round) {
        auto q = std::make_unique<job_queue>("race stop", 0, 0, 1);
        // All posts go through this copy of the queue's executor while the stopper stops the queue
        // itself.
        executor copy = *q;
        std::atomic<int> settled{0};
        std::vector<std::vector<future<void>>> per_thread(4);
        BoundedThread stopper(
            [&] {
                // Gives the posters a chance to start, so the stop tends to fall among their
                // posts.
                std::this_thread::yield();
                q->stop();
            },
            "the stopping thread");
        run_threads(4, [&](int t) {
            for (int i = 0; i < 50; ++i) {
                per_thread[t].push_back(copy.async([] {}, "maybe"));
            }
        });
        stopper.join();
        for (auto& futures : per_thread) {
            for (auto& f : futures) {
                try {
                    get_in_time(f);
                } catch (const executor_error& e) {
                    EXPECT_EQ(e.code, static_cast<int>(executor_errc::job_queue_stopped));
                }
                settled.fetch_add(1);
            }
        }
        // 4 threads times 50 posts, each settled either by running or by failing.
        EXPECT_EQ(settled.load(), 200);
    }
}

TEST(RuntimeConcurrency, SubscribingUnsubscribingAndNotifyingAtOnce) {
    auto producer = std::make_shared<Producer<IICounter::Tick>>();
    job_queue queue("race events", 0, 1, 0);
    std::vector<std::unique_ptr<counting_subscriber>> subscribers;
    for (int i = 0; i < thread_count; ++i) {
        subscribers.push_back(std::make_unique<counting_subscriber>());
    }
    std::atomic<bool> quit{false};
    BoundedThread raiser(
        [&] {
            while (!quit) {
                producer->notify([](IICounter::Tick* s) { s->onTick(1); }, "Counter::Tick::onTick");
            }
        },
        "the notifying thread");
    run_threads(thread_count, [&](int t) {
        for (int i = 0; i < 200; ++i) {
            // Odd threads subscribe on the immediate executor and even ones on the queue, 200
            // times each while notify runs.
            subscribers[t]->subscribe(producer, (t % 2) ? executor(immediate_executor())
                                                        : static_cast<executor&>(queue));
            subscribers[t]->unsubscribe(producer);
        }
        // A final subscription on the immediate executor, so each subscriber keeps receiving
        // ticks.
        subscribers[t]->subscribe(producer, immediate_executor());
    });
    // Only the final subscription of each of the 8 threads remains.
    EXPECT_EQ(producer->subscriber_count(), static_cast<unsigned>(thread_count));
    // Expected, not asserted: the notifying thread is stopped below either way.
    EXPECT_TRUE(eventually([&] {
        for (auto& s : subscribers) {
            if (s->ticks.load() == 0) {
                return false;
            }
        }
        return true;
    }));
    quit = true;
    raiser.join();
    // Deliveries still queued for subscribers must not outlive them.
    queue.stop();
}

TEST(RuntimeConcurrency, DelegationChainsCompletedFromManyThreads) {
    std::vector<promise<int>> inners(thread_count);
    std::vector<future<int>> outers;
    for (int i = 0; i < thread_count; ++i) {
        // Each pool job returns a future, and the outer future completes with that inner future's
        // value.
        outers.push_back(
            threadpool().async([&inners, i] { return inners[i].get_future(); }, "delegating"));
    }
    // Inner promises are completed from 8 threads, possibly before the delegating job has run.
    run_threads(thread_count, [&](int t) { inners[t].set_value(t * 3); });
    for (int i = 0; i < thread_count; ++i) {
        EXPECT_EQ(get_in_time(outers[i]), i * 3);
    }
}

TEST(RuntimeConcurrency, WeakGuardsRaceWithOwnerRelease) {
    job_queue q("race weak", 0, 0, 1);
    for (int round = 0; round < 20; ++round) {
        auto owner = std::make_shared<std::atomic<int>>(0);
        std::vector<future<void>> results;
        // Jobs posted through this executor run only while owner can still be locked.
        executor guarded = weak_executor(q, owner);
        for (int i = 0; i < 20; ++i) {
            std::weak_ptr<std::atomic<int>> w = owner;
            results.push_back(guarded.async(
                [w] {
                    // The guard holds the owner while the work runs.
                    auto o = w.lock();
                    ASSERT_NE(o, nullptr);
                    o->fetch_add(1);
                },
                "guarded"));
        }
        // Released while jobs may still be queued: each one either ran with the owner alive or
        // fails with capture_expired.
        owner.reset();
        for (auto& r : results) {
            try {
                get_in_time(r);
            } catch (const executor_error& e) {
                EXPECT_EQ(e.code, static_cast<int>(executor_errc::capture_expired));
            }
        }
    }
}

TEST(RuntimeConcurrency, ScopedCloseRacesWithJobsOnAPool) {
    job_queue pool("race scope", 0, 0, 1);
    for (int round = 0; round < 20; ++round) {
        // A fresh scope each round over the same pool.
        auto scope = std::make_unique<scoped_executor>(pool);
        auto alive = std::make_shared<std::atomic<bool>>(true);
        std::vector<future<void>> results;
        for (int i = 0; i < 20; ++i) {
            results.push_back(scope->async(
                [alive] {
                    // Never runs after the scope has closed.
                    EXPECT_TRUE(alive->load());
                },
                "scoped"));
        }
        // Closing the scope comes before alive turns false, so a job that ran after the close
        // would see false.
        scope.reset();
        alive->store(false);
        for (auto& r : results) {
            try {
                get_in_time(r);
            } catch (const executor_error& e) {
                // Jobs the close cut off fail with job_queue_stopped.
                EXPECT_EQ(e.code, static_cast<int>(executor_errc::job_queue_stopped));
            }
        }
    }
}

} // namespace
} // namespace ffbtest::core
