/*
 * Tests the publish/subscribe pair built on Producer and Subscriber. thing_producer logs every
 * subscribe and unsubscribe hook call in order and raises an int event through notify. listener
 * records the values it receives under a mutex and throws PortixExceptionDeviceRemoved for
 * negative ones. Each test subscribes listeners with some executor, raises events, then checks the
 * hook log, the subscriber count and what each listener saw. Deliveries through a job_queue arrive
 * later, so those tests poll with eventually or wait on a drain job before reading values; the
 * immediate executor delivers before notify returns.
 */
#include "core/PortixException.hpp"
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/executor_error.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/weak_executor_from_this.hpp"
#include "tests/portix/core/RuntimeTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

// An event interface in the library's style.
class IIThing {
public:
    // Its handler does nothing by default, so a subscriber overrides only the events it needs. The
    // virtual destructor lets an object be deleted through this base.
    class Changed {
    public:
        virtual void onChanged(int /*value*/) {}
        virtual ~Changed() = default;
    };
};

class thing_producer : public Producer<IIThing::Changed> {
public:
    // Each hook call appends exactly one entry, so hooks is an exact log that tests compare with
    // hook_log literals; a duplicate or unknown subscription shows up as an entry that is absent.
    void on_subscribe(IIThing::Changed* s) override { hooks.emplace_back('+', s); }
    void on_unsubscribe(IIThing::Changed* s) override { hooks.emplace_back('-', s); }
    // value is captured by copy because a delivery may run later on a queue's thread. name becomes
    // the delivery job's name, as DeliveryJobsCarryTheEventName checks.
    void raise(int value, const char* name = "Thing::Changed::onChanged") {
        notify([value](IIThing::Changed* s) { s->onChanged(value); }, name);
    }
    // (+ or -, subscriber) per hook call.
    std::vector<std::pair<char, IIThing::Changed*>> hooks;
};

class listener : public Subscriber<IIThing::Changed> {
public:
    explicit listener(std::string n) : name(std::move(n)) {}
    // The lock is held while checking and recording, so values() can run on the test thread while
    // a worker delivers. Throwing for a negative value lets a test make one delivery fail without
    // touching the others.
    void onChanged(int value) override {
        std::lock_guard lock(m);
        if (value < 0) {
            throw PortixExceptionDeviceRemoved();
        }
        seen.push_back(value);
    }
    // Returns a copy taken under the lock, so the caller never reads seen while a delivery appends
    // to it.
    std::vector<int> values() {
        std::lock_guard lock(m);
        return seen;
    }
    std::string name;

private:
    std::mutex m;
    std::vector<int> seen;
};

using hook_log = std::vector<std::pair<char, IIThing::Changed*>>;

// Passes if raising with no subscribers returns without throwing.
TEST(Producer, NotifyWithoutSubscribersPostsNothing) {
    thing_producer p;
    EXPECT_EQ(p.subscriber_count(), 0u);
    p.raise(1);
}

// Subscribes in the order c, a, b, yet expects delivery in ascending pointer order. Sorting
// expected reproduces that order; for example, if b < c < a in memory, expected becomes b, c, a.
TEST(Producer, NotifiesInAscendingSubscriberOrder) {
    thing_producer p;
    auto a = std::make_unique<listener>("a");
    auto b = std::make_unique<listener>("b");
    auto c = std::make_unique<listener>("c");
    std::vector<IIThing::Changed*> order;
    for (listener* l : {c.get(), a.get(), b.get()}) {
        p.subscribe(l, immediate_executor());
    }
    // With the immediate executor each delivery runs before notify returns, so order is complete
    // by the comparison.
    p.notify([&](IIThing::Changed* s) { order.push_back(s); }, "order");
    std::vector<IIThing::Changed*> expected{a.get(), b.get(), c.get()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(order, expected);
}

TEST(Producer, DuplicateSubscribeKeepsTheFirstExecutorAndCallsTheHookOnce) {
    auto p = std::make_shared<thing_producer>();
    listener l("l");
    // Stopped before use, so any delivery through this queue would fail. The listener receiving 5
    // therefore proves that the first executor, the immediate one, was kept.
    job_queue never("never used", 0, 1, 0);
    never.stop();
    p->subscribe(&l, immediate_executor());
    p->subscribe(&l, never);
    EXPECT_EQ(p->subscriber_count(), 1u);
    EXPECT_EQ(p->hooks, (hook_log{{'+', &l}}));
    p->raise(5);
    EXPECT_EQ(l.values(), (std::vector<int>{5}));

    // Unsubscribing an unknown subscriber calls no hook.
    listener stranger("x");
    // stranger never subscribed, so the hook log must stay unchanged by this call.
    p->unsubscribe(&stranger);
    p->unsubscribe(&l);
    // A repeated unsubscribe finds nothing to remove and adds no second '-' entry.
    p->unsubscribe(&l);
    EXPECT_EQ(p->hooks, (hook_log{{'+', &l}, {'-', &l}}));
    EXPECT_EQ(p->subscriber_count(), 0u);
}

TEST(Producer, FailingDeliveriesAreDroppedAndOthersStillReceive) {
    thing_producer p;
    listener no_executor("empty");
    listener thrower("thrower");
    listener fine("fine");
    // The test expects a default-constructed safe_executor to deliver nothing to this listener,
    // while the other listeners are still notified.
    p.subscribe(&no_executor, safe_executor());
    p.subscribe(&thrower, immediate_executor());
    p.subscribe(&fine, immediate_executor());
    // Negative values make every listener throw PortixExceptionDeviceRemoved.
    p.notify(
        [](IIThing::Changed* s) {
            // Every subscriber here is a listener, so the downcast reaches name. Only thrower gets
            // -1 and throws, and its failure must not stop delivery to fine.
            if (static_cast<listener*>(s)->name == "thrower") {
                s->onChanged(-1);
            } else {
                s->onChanged(1);
            }
        },
        "mixed");
    EXPECT_TRUE(no_executor.values().empty());
    EXPECT_TRUE(thrower.values().empty());
    EXPECT_EQ(fine.values(), (std::vector<int>{1}));
}

TEST(Subscriber, SubscribesOncePerProducerAndIgnoresEmptyProducers) {
    auto p = std::make_shared<thing_producer>();
    listener l("l");
    // A null producer is ignored: no hook runs and nothing is counted.
    l.subscribe(nullptr, immediate_executor());
    l.subscribe(p, immediate_executor());
    // The second subscribe to the same producer is ignored even though its executor differs; the
    // later raise arriving shows that the immediate executor is still in use.
    l.subscribe(p, executor());
    EXPECT_EQ(p->subscriber_count(), 1u);
    EXPECT_EQ(p->hooks, (hook_log{{'+', &l}}));
    p->raise(2);
    EXPECT_EQ(l.values(), (std::vector<int>{2}));
    l.unsubscribe(p);
    l.unsubscribe(p);
    EXPECT_EQ(p->hooks, (hook_log{{'+', &l}, {'-', &l}}));
}

// l's destructor has to unsubscribe from live, giving the '-' entry, and has to skip dying, which
// no longer exists by then.
TEST(Subscriber, DestructionUnsubscribesFromLiveProducersOnly) {
    auto live = std::make_shared<thing_producer>();
    auto dying = std::make_shared<thing_producer>();
    IIThing::Changed* address = nullptr;
    {
        listener l("l");
        address = &l;
        l.subscribe(live, immediate_executor());
        l.subscribe(dying, immediate_executor());
        // dying is released while l is still subscribed to it, so l's destructor meets an expired
        // producer.
        dying.reset();
    }
    EXPECT_EQ(live->subscriber_count(), 0u);
    EXPECT_EQ(live->hooks, (hook_log{{'+', address}, {'-', address}}));
}

TEST(Producer, EventsFromOneThreadArriveInOrderOnASerialQueue) {
    thing_producer p;
    listener l("l");
    // A serial queue: the test expects events raised from one thread to reach l in the order they
    // were raised.
    job_queue q("subscriber queue", 0, 1, 0);
    p.subscribe(&l, q);
    std::vector<int> expected;
    for (int i = 0; i < 100; ++i) {
        p.raise(i);
        expected.push_back(i);
    }
    // Delivery happens on the queue's thread, so the test polls until all 100 values are in before
    // it compares their order.
    ASSERT_TRUE(eventually([&] { return l.values().size() == 100; }));
    EXPECT_EQ(l.values(), expected);
}

TEST(Producer, DeliveryJobsCarryTheEventName) {
    thing_producer p;
    listener l("l");
    std::vector<std::string> names;
    // An executor that records each job's name and then runs the job inline, so names pairs one to
    // one with the raises.
    struct naming_impl : IExecutor {
        std::vector<std::string>* names;
        void post(job j) override {
            names->push_back(j.name());
            j.run();
        }
    };
    auto impl = std::make_shared<naming_impl>();
    impl->names = &names;
    p.subscribe(&l, executor(impl));
    p.raise(1, "Thing::Changed::onChanged");
    p.raise(2, "Second::Event::onSecond");
    EXPECT_EQ(names,
              (std::vector<std::string>{"Thing::Changed::onChanged", "Second::Event::onSecond"}));
    EXPECT_EQ(l.values(), (std::vector<int>{1, 2}));
}

TEST(Producer, DeliveriesPendingForASubscriberWhoseOwnerIsGoneAreDropped) {
    // The library's pattern: the subscriber subscribes with an executor bound
    // to its own lifetime, so deliveries still queued when it dies never run.
    struct counted : Subscriber<IIThing::Changed>, std::enable_shared_from_this<counted> {
        // jobs is bound to this object, so work posted through its safe executor is tied to the
        // subscriber's lifetime.
        explicit counted(executor target, std::shared_ptr<std::atomic<int>> calls)
            : jobs(std::move(target), this), calls(std::move(calls)) {}
        void onChanged(int) override { calls->fetch_add(1); }
        weak_executor_from_this<counted> jobs;
        std::shared_ptr<std::atomic<int>> calls;
    };
    auto producer = std::make_shared<thing_producer>();
    job_queue q("owner queue", 0, 1, 0);
    // The blocker holds the queue until release opens, so both deliveries stay queued behind it.
    gate release;
    q.post(job([&] { release.wait(); }, nullptr, "blocker"));
    auto calls = std::make_shared<std::atomic<int>>(0);
    auto subscriber = std::make_shared<counted>(q, calls);
    // Subscribes with the executor from jobs rather than with q itself; the zero count at the end
    // depends on this.
    subscriber->subscribe(producer, subscriber->jobs.get_safe_executor());
    producer->raise(1);
    producer->raise(2);
    // Destroying the subscriber unsubscribes it, which the zero subscriber count confirms, while
    // the two deliveries wait behind the blocker.
    subscriber.reset(); // unsubscribes; two deliveries are still queued
    EXPECT_EQ(producer->subscriber_count(), 0u);
    release.open();
    // drain is posted after the deliveries, so once it completes they have been handled. calls
    // staying 0 shows they were dropped instead of run.
    get_in_time(q.async([] {}, "drain"));
    EXPECT_EQ(calls->load(), 0);
}

TEST(Producer, AHandlerOnTheImmediateExecutorCanUnsubscribeItselfDuringNotify) {
    // Unsubscribes from within its own handler, so the producer's subscriber set changes while
    // notify is delivering.
    class quitter : public listener {
    public:
        using listener::listener;
        void onChanged(int value) override {
            listener::onChanged(value);
            unsubscribe(producer);
        }
        std::shared_ptr<thing_producer> producer;
    };
    // Shared with the notifying thread: one that never returns is left behind.
    struct scene {
        std::shared_ptr<thing_producer> producer = std::make_shared<thing_producer>();
        quitter leaving{"leaving"};
        listener staying{"staying"};
    };
    auto s = std::make_shared<scene>();
    s->leaving.producer = s->producer;
    s->leaving.subscribe(s->producer, immediate_executor());
    s->staying.subscribe(s->producer, immediate_executor());

    // Guards against notify hanging when a handler unsubscribes during delivery. Both listeners
    // must still receive the first event.
    ASSERT_TRUE(finishes_in_time([s] { s->producer->raise(1); }));
    EXPECT_EQ(s->producer->subscriber_count(), 1u);
    EXPECT_EQ(s->producer->hooks,
              (hook_log{{'+', &s->leaving}, {'+', &s->staying}, {'-', &s->leaving}}));
    // Only staying remains subscribed, so 2 reaches staying alone.
    s->producer->raise(2);
    EXPECT_EQ(s->leaving.values(), (std::vector<int>{1}));
    EXPECT_EQ(s->staying.values(), (std::vector<int>{1, 2}));
}

} // namespace
} // namespace ffbtest::core
