// The request queue on its own: order, superseding, closing and draining.

#include "device/RequestQueue.hpp"

#include "device/DeviceRequest.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ffbtest::device {
namespace {

using portix::Byte;
using portix::DeviceRequest;
using portix::RequestQueue;
using Request = std::shared_ptr<DeviceRequest>;

// A request to feature 3, function 2, whose first parameter byte is `marker`.
Request request(Byte marker, Byte feature = 3) {
    // The feature byte sits third and the marker fifth. The marker is the first parameter byte
    // that the equivalence checks below receive.
    return std::make_shared<DeviceRequest>(
        std::vector<Byte>{0x10, 0xFF, feature, 0x2C, marker, 0x00, 0x00}, 0,
        std::vector<std::uint32_t>{}, 3, 0u);
}

// Uses at(), so a request whose bytes got shorter than five throws instead of being read out of
// range.
Byte marker_of(const Request& r) {
    return r->request_bytes().at(4);
}

// Makes every compared pair equivalent. The newest request then supersedes every queued request to
// the same feature and function.
const portix::RequestCheck kAlwaysEquivalent = [](const std::vector<Byte>&,
                                                  const std::vector<Byte>&) { return true; };

// Far beyond any queue the tests fill: a queue still giving requests there
// never empties.
constexpr std::size_t kPopLimit = 10000;

// Stops after kPopLimit + 1 pops and records a failure, so a queue that never empties fails the
// test instead of hanging it.
std::vector<int> pop_markers(RequestQueue& queue) {
    std::vector<int> markers;
    while (auto next = queue.try_pop()) {
        markers.push_back(marker_of(next));
        if (markers.size() > kPopLimit) {
            ADD_FAILURE() << "the queue did not empty within " << kPopLimit << " pops";
            break;
        }
    }
    return markers;
}

// Priorities 9, 5, 5, 0, 0, -1 pop as markers 5, 2, 3, 1, 4, 6. Higher priority comes first, ties
// keep submission order, and a negative priority comes last.
TEST(RequestQueue, HigherPriorityFirstThenSubmissionOrder) {
    RequestQueue queue;
    const std::pair<int, Byte> submissions[] = {{0, 1}, {5, 2}, {5, 3}, {0, 4}, {9, 5}, {-1, 6}};
    for (const auto& [priority, marker] : submissions) {
        ASSERT_TRUE(queue.push(request(marker), priority, {}));
    }
    EXPECT_EQ(pop_markers(queue), (std::vector<int>{5, 2, 3, 1, 4, 6}));
}

// `other` addresses feature 0 and is never compared. Of the three equivalents, `first` keeps its
// place and takes the newest bytes (marker 0x40), while `second` and `third` are marked taken. The
// pops come out as third, second, other, first, and finally a fifth request that also carries
// 0x40.
TEST(RequestQueue, NewestEquivalentSupersedesAllButTheFrontmostWhichTakesItsBytes) {
    RequestQueue queue;
    auto other = request(0x01, 0);
    auto first = request(0x10);
    auto second = request(0x20);
    auto third = request(0x30);
    queue.push(other, 0, {});
    queue.push(first, 0, {});
    queue.push(second, 0, {});
    queue.push(third, 0, {});
    queue.push(request(0x40), 0, kAlwaysEquivalent);

    EXPECT_EQ(marker_of(first), 0x40) << "the frontmost equivalent carries the newest bytes";
    EXPECT_FALSE(first->taken());
    EXPECT_TRUE(second->taken());
    EXPECT_TRUE(third->taken());
    // The superseded leave first, to be completed as cancelled; then the rest in order.
    std::vector<Request> popped;
    while (auto next = queue.try_pop()) {
        popped.push_back(next);
        ASSERT_LE(popped.size(), kPopLimit) << "the queue never empties";
    }
    ASSERT_EQ(popped.size(), 5u);
    EXPECT_EQ(std::vector<Request>(popped.begin(), popped.begin() + 4),
              (std::vector<Request>{third, second, other, first}));
    EXPECT_EQ(marker_of(popped.back()), 0x40);
}

// The check receives parameter bytes, not frames: index 0 holds the marker (0x10 queued, 0x20
// newer). Returning false leaves both queued requests in place, and the new one is queued after
// them.
TEST(RequestQueue, CheckDecidesEquivalenceAndOnlyTheSameFeatureAndFunctionAreCompared) {
    RequestQueue queue;
    auto same_feature = request(0x10);
    auto other_feature = request(0x10, 4);
    queue.push(same_feature, 0, {});
    queue.push(other_feature, 0, {});
    int asked = 0;
    queue.push(request(0x20), 0,
               [&](const std::vector<Byte>& queued, const std::vector<Byte>& newer) {
                   ++asked;
                   EXPECT_EQ(queued.at(0), 0x10);
                   EXPECT_EQ(newer.at(0), 0x20);
                   return false;
               });
    EXPECT_EQ(asked, 1) << "the request to another feature is never compared";
    EXPECT_EQ(pop_markers(queue), (std::vector<int>{0x10, 0x10, 0x20}));
}

// Only `superseded` (marker 2) passes the check. As the sole equivalent, it is updated in place
// with marker 3 instead of being superseded, which is why the first waiting request reads 3. After
// close(), a push returns false, and drain() leaves nothing to pop.
TEST(RequestQueue, ClosedQueueRefusesAndDrainTakesEverythingWaiting) {
    RequestQueue queue;
    auto waiting = request(1);
    auto superseded = request(2);
    queue.push(superseded, 0, {});
    queue.push(waiting, 0, {});
    queue.push(request(3), 0, [](const std::vector<Byte>& queued, const std::vector<Byte>&) {
        return queued.at(0) == 2;
    });
    queue.close();
    EXPECT_FALSE(queue.push(request(4), 0, {}));
    auto drained = queue.drain();
    EXPECT_EQ(drained.superseded.size(), 0u) << "a single equivalent is updated, not superseded";
    ASSERT_EQ(drained.waiting.size(), 3u);
    EXPECT_EQ(marker_of(drained.waiting.front()), 3);
    EXPECT_EQ(queue.try_pop(), nullptr);
}

// After stop(), wait_pop returns null at once even though a request is queued, and drain() still
// hands that request back.
TEST(RequestQueue, StoppedQueueAnswersNothingEvenWithRequestsWaiting) {
    RequestQueue queue;
    queue.push(request(1), 0, {});
    queue.stop();
    EXPECT_EQ(queue.wait_pop(), nullptr);
    EXPECT_EQ(queue.drain().waiting.size(), 1u);
}

} // namespace
} // namespace ffbtest::device
