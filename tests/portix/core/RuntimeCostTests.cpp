// Heap allocations of the two hottest paths of the runtime: a continuation
// step and an event delivery. Counted on the calling thread, on the
// immediate executor, so that everything they do happens inside the count.
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "tests/portix/core/AllocationCounter.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

class IIPulse {
public:
    class Beat {
    public:
        virtual void onBeat(int) {}
        virtual ~Beat() = default;
    };
};

class beat_counter : public Subscriber<IIPulse::Beat> {
public:
    void onBeat(int v) override { sum += v; }
    int sum = 0;
};

// Allocations made by `body` on this thread.
template <class Body>
std::uint64_t allocations_of(Body&& body) {
    const std::uint64_t before = thread_allocations();
    body();
    return thread_allocations() - before;
}

TEST(RuntimeCost, AContinuationStepAllocatesItsStateAndItselfOnly) {
    if (!allocations_counted()) {
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    }
    // Continuations keep a copy of their name: a name longer than the 15
    // characters std::string keeps in place would cost one allocation more.
    const executor immediate = immediate_executor();
    promise<int> p;
    future<int> f = p.get_future();
    // Attached to a pending source, then run by its completion.
    const auto pending_step = allocations_of([&] {
        f = f.via(immediate).then([](future<int> src) { return src.get() + 1; }, "pending step");
        p.set_value(1);
    });
    EXPECT_EQ(f.get(), 2);
    EXPECT_LE(pending_step, 2u);

    // Attached to a ready source: runs inside then.
    auto ready = make_ready_future(5);
    future<int> result;
    const auto ready_step = allocations_of([&] {
        result =
            ready.via(immediate).then([](future<int> src) { return src.get() * 2; }, "ready step");
    });
    EXPECT_EQ(result.get(), 10);
    EXPECT_LE(ready_step, 2u);
}

TEST(RuntimeCost, ANotifiedSubscriberCostsAtMostTwoAllocations) {
    if (!allocations_counted()) {
        GTEST_SKIP() << "sanitizer builds keep their own allocator";
    }
    for (const std::uint64_t subscribers : {1u, 8u}) {
        SCOPED_TRACE(subscribers);
        auto producer = std::make_shared<Producer<IIPulse::Beat>>();
        std::vector<std::unique_ptr<beat_counter>> counters;
        for (std::uint64_t i = 0; i < subscribers; ++i) {
            counters.push_back(std::make_unique<beat_counter>());
            counters.back()->subscribe(producer, immediate_executor());
        }
        // The event name is longer than any string kept in place.
        const auto cost = allocations_of([&] {
            producer->notify([](IIPulse::Beat* s) { s->onBeat(1); }, "Pulse::Beat::onBeat event");
        });
        for (const auto& c : counters) {
            EXPECT_EQ(c->sum, 1);
        }
        EXPECT_LE(cost, 2 * subscribers);
    }
}

} // namespace
} // namespace ffbtest::core
