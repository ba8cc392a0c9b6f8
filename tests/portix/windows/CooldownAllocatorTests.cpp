// Resting of released write buffers, the detection of a late write into one,
// and the once-per-interval report of it.

#include "BusFixture.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/FakeTimerClock.hpp"

#include "Windows/hid/CooldownAllocator.hpp"
#include "Windows/hid/CooldownAllocatorReport.hpp"
#include "Windows/hid/IWin32System.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

namespace ffbtest::windows {
namespace {

using ffbtest::FakeTimerClock;

// A fixed-size element type, so that blocks of it rest in a pool of their own apart from other
// sizes.
struct Block {
    unsigned char bytes[48];
};

class CooldownAllocatorTest : public ::testing::Test {
protected:
    // A minute of rest, as the HID bus has it.
    std::shared_ptr<portix::CooldownAllocatorSharedState> make_state(std::size_t limit) {
        // The callback counts each late write that the state detects; 60'000'000 is the minute in
        // microseconds, and the tests below show that a block comes back only once the clock's
        // milliseconds pass 60,000. limit is the number of blocks allowed to rest at once.
        return std::make_shared<portix::CooldownAllocatorSharedState>(
            [this] { overwrites.fetch_add(1); }, 60'000'000, limit, clock);
    }
    std::shared_ptr<FakeTimerClock> clock = std::make_shared<FakeTimerClock>();
    std::atomic<int> overwrites{0};
};

TEST_F(CooldownAllocatorTest, ReleasedBlockRestsForTheCooldownBeforeItIsUsedAgain) {
    auto state = make_state(10'000);
    portix::CooldownAllocator<Block> allocator(state);
    Block* first = allocator.allocate(1);
    allocator.deallocate(first, 1);
    EXPECT_EQ(state->resting_count(), 1u);

    // At exactly 60,000 ms the block has not rested longer than the cooldown, so a new block is
    // handed out.
    clock->set_ms(60'000);
    Block* second = allocator.allocate(1);
    EXPECT_NE(second, first) << "a block that rested exactly the cooldown still rests";

    clock->set_ms(60'001);
    // Blocks of another size rest apart.
    portix::CooldownAllocator<char> bytes(state);
    char* other = bytes.allocate(3);
    EXPECT_NE(static_cast<void*>(other), static_cast<void*>(first));
    Block* third = allocator.allocate(1);
    // At 60,001 ms the rested block is reused, and taking it out leaves none resting, since the
    // char pool was empty.
    EXPECT_EQ(third, first);
    EXPECT_EQ(state->resting_count(), 0u);
    allocator.deallocate(second, 1);
    allocator.deallocate(third, 1);
    bytes.deallocate(other, 3);
    // second, third and other all rest now, each in the pool of its own size.
    EXPECT_EQ(state->resting_count(), 3u);
    EXPECT_EQ(overwrites.load(), 0);
}

TEST_F(CooldownAllocatorTest, OldestBlockLeavesEarlyOnceMoreThanTheLimitRest) {
    auto state = make_state(2);
    portix::CooldownAllocator<Block> allocator(state);
    // With a limit of 2, releasing the third block forces the oldest, blocks[0], out of rest
    // early.
    Block* blocks[3] = {allocator.allocate(1), allocator.allocate(1), allocator.allocate(1)};
    for (Block* block : blocks) {
        allocator.deallocate(block, 1);
    }
    Block* early = allocator.allocate(1);
    EXPECT_EQ(early, blocks[0]);
    Block* fresh = allocator.allocate(1);
    EXPECT_NE(fresh, blocks[1]) << "two resting blocks are within the limit";
    EXPECT_NE(fresh, blocks[2]);
    allocator.deallocate(early, 1);
    allocator.deallocate(fresh, 1);
}

TEST_F(CooldownAllocatorTest, WriteIntoARestingBlockIsToldWhenTheBlockLeaves) {
    auto state = make_state(10'000);
    portix::CooldownAllocator<Block> allocator(state);
    Block* block = allocator.allocate(1);
    // Fills the block with a known pattern before releasing it, so any change made while it rests
    // can be detected.
    std::memset(block->bytes, 0x5A, sizeof(block->bytes));
    allocator.deallocate(block, 1);
    block->bytes[7] = 0x01; // a completion the system delivered late
    EXPECT_EQ(overwrites.load(), 0);
    clock->set_ms(60'001);
    // The change is found when the block leaves rest, not when it is written, so the callback
    // fires only on this allocation.
    ASSERT_EQ(allocator.allocate(1), block);
    EXPECT_EQ(overwrites.load(), 1);

    // Left alone while resting: nothing to tell.
    allocator.deallocate(block, 1);
    // 120,002 ms is more than a minute after the second release at 60,001 ms.
    clock->set_ms(120'002);
    ASSERT_EQ(allocator.allocate(1), block);
    EXPECT_EQ(overwrites.load(), 1);
    allocator.deallocate(block, 1);
}

TEST_F(CooldownAllocatorTest, SharedOverlappedRestsWholeAndComesBackZeroed) {
    auto state = make_state(10'000);
    portix::CooldownAllocator<OVERLAPPED> allocator(state);
    // allocate_shared places the reference counts in the same allocation as the OVERLAPPED, so the
    // block can rest only once the last weak reference is gone.
    auto overlapped = std::allocate_shared<OVERLAPPED>(allocator);
    const void* where = overlapped.get();
    overlapped->Internal = STATUS_PENDING;
    std::weak_ptr<OVERLAPPED> watcher = overlapped;
    overlapped.reset();
    EXPECT_EQ(state->resting_count(), 0u) << "the counts live in the block: it waits for them";
    watcher.reset();
    EXPECT_EQ(state->resting_count(), 1u);

    clock->set_ms(60'001);
    auto again = std::allocate_shared<OVERLAPPED>(allocator);
    EXPECT_EQ(static_cast<const void*>(again.get()), where);
    // Internal was set before release, so it is not counted as a late write, and the block comes
    // back zeroed.
    EXPECT_EQ(again->Internal, 0u);
    EXPECT_EQ(overwrites.load(), 0);
}

TEST(CooldownAllocatorReport, TellsTheHostAtMostOncePerInterval) {
    auto clock = std::make_shared<FakeTimerClock>();
    portix::CooldownAllocatorReport report(clock);
    auto host = std::make_shared<ffbtest::FakeDeviceManager>();
    const std::weak_ptr<portix::IDeviceHost> weak = host;

    struct Step {
        std::int64_t at_ms;
        bool with_host;
        std::size_t events_after;
    } steps[] = {
        {0, true, 1},     // the first report goes out
        {1000, true, 1},  // one interval later is not yet more than one
        {1001, true, 2},  // more than an interval after the last report
        {1500, false, 2}, // nobody to tell: the interval starts afresh
        {1501, true, 3},
    };
    for (const auto& step : steps) {
        clock->set_ms(step.at_ms);
        // An empty weak_ptr stands for having no host: nothing is sent and, as the table shows,
        // the interval starts again from that call.
        report.report(step.with_host ? weak : std::weak_ptr<portix::IDeviceHost>(), 1000);
        EXPECT_EQ(host->sentry_events().size(), step.events_after) << "at " << step.at_ms;
    }
    const auto events = host->sentry_events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().text, "Completed write overwrote overlapped buffer");
    EXPECT_EQ(events.back().severity, 3);
    EXPECT_EQ(events.back().category, 4);
    EXPECT_FALSE(events.back().flagged);

    host.reset();
    clock->set_ms(5000);
    // The host has expired, so the report has nobody to tell.
    report.report(weak, 1000); // the host is gone: nothing to do
}

// The bus's resting place reports a late write to the bus's host.
TEST_F(BusFixture, BusTellsItsHostOfAWriteIntoARestingBuffer) {
    auto clock = std::make_shared<FakeTimerClock>();
    portix::Win32Bus::Options options;
    options.clock = clock;
    make_bus(std::move(options));
    // No report lies within the day for this process.
    portix::CooldownAllocatorReport::process().report({}, 0);

    portix::CooldownAllocator<Block> allocator(bus_->cooldown_state());
    Block* block = allocator.allocate(1);
    std::memset(block->bytes, 0, sizeof(block->bytes));
    allocator.deallocate(block, 1);
    block->bytes[0] = 0xFF;
    // 59,999 ms is less than the minute of rest, so the written block stays in rest and nothing is
    // reported yet.
    clock->set_ms(59'999);
    Block* fresh = allocator.allocate(1);
    EXPECT_NE(fresh, block) << "a buffer rests a minute";
    EXPECT_TRUE(host_->sentry_events().empty());
    clock->set_ms(60'001);
    ASSERT_EQ(allocator.allocate(1), block);
    const auto events = host_->sentry_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].text, "Completed write overwrote overlapped buffer");
    allocator.deallocate(block, 1);
    allocator.deallocate(fresh, 1);
}

} // namespace
} // namespace ffbtest::windows
