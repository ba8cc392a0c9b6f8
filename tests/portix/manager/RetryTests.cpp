/*
 * Tests how the manager retries buses whose enumeration failed. failing_bus makes a ScriptedBus
 * whose listing fails, and plug_bus hands it to onPlugHandler on the manager's queue. Each retry
 * pass runs when the test fires the fake timer the fixture builds, and the checks read that
 * timer's last delay and start count, each bus's enumeration count and the logged error events.
 * Together they pin down the delay schedule, giving up, leaving the retry on success, the handling
 * of buses that fail while a pass runs, and the ignoring of other timer ids.
 */
#include "ManagerFixture.hpp"

#include "core/LastError.hpp"

#include <algorithm>

namespace ffbtest::manager {
namespace {

// A bus that appeared as a device and failed its enumeration retries on the
// manager's timer.
class Retry : public ManagerTest {
protected:
    // UsbDevices is on and the log subscribes before any bus is plugged.
    void SetUp() override { start(); }

    static std::shared_ptr<ScriptedBus> failing_bus() {
        auto bus = std::make_shared<ScriptedBus>();
        // The failure stays in place until a test calls fail_listing again with
        // ErrorCode::Success.
        bus->fail_listing(portix::ErrorCode::CannotOpenHandleToDevice);
        return bus;
    }

    // Connects `bus` as the plug of a device that is a bus; that always succeeds.
    void plug_bus(const std::shared_ptr<portix::IHardwareBus>& bus) {
        // Capturing by reference works because on_queue waits for the job's outcome before it
        // returns.
        on_queue([&] { return manager_->onPlugHandler(bus); });
    }

    // Fires the retry timer and waits until the failed pass has armed it
    // again or given up.
    void run_failing_pass() {
        // Needs a retry timer to exist already, because it is dereferenced without a check.
        auto timer = retry_timer();
        const int starts = timer->start_count();
        timer->fire();
        ASSERT_TRUE(eventually(
            [&] { return timer->start_count() > starts || !log_.events("error").empty(); }));
        on_queue([] {});
    }
};

TEST_F(Retry, PassesFollowAfterTwoSecondsThenDoublingUntilTheTenthFailureGivesUp) {
    auto bus = failing_bus();
    plug_bus(bus);
    auto timer = retry_timer();
    ASSERT_TRUE(timer);
    // The plug's failed enumeration arms the first delay of 2000 ms.
    EXPECT_EQ(timer->last_ms(), 2000);
    std::vector<int> delays;
    for (int pass = 1; pass <= 9; ++pass) {
        run_failing_pass();
        delays.push_back(timer->last_ms());
    }
    EXPECT_EQ(delays,
              (std::vector<int>{4000, 8000, 16000, 32000, 64000, 128000, 256000, 512000, 1024000}));
    EXPECT_TRUE(log_.events("error").empty());

    const int starts = timer->start_count();
    run_failing_pass();
    // The tenth pass gives up and raises two errors, one from the bus and one from the manager.
    ASSERT_TRUE(eventually([&] { return log_.events("error").size() == 2; }));
    EXPECT_EQ(log_.events("error"),
              (std::vector<std::string>{
                  "error MeshlinkBus 78",
                  "error DeviceManager::add_bus_async retry failed all attempts 78"}));
    EXPECT_EQ(log_.details(),
              (std::vector<std::string>(
                  2, "Meshlink device enumeration failed after max retry attempts")));
    EXPECT_EQ(timer->start_count(), starts);
    // The plug's enumeration plus ten passes makes 11 enumerations.
    EXPECT_EQ(bus->enumerations(), 11);

    // The bus is forgotten until it fails again, which starts over at 2000 ms.
    plug_bus(bus);
    // The replug re-arms the same timer object at 2000 ms again, which shows the backoff was
    // reset.
    EXPECT_EQ(timer->last_ms(), 2000);
}

TEST_F(Retry, ABusThatSucceedsLeavesTheRetryAndItsDevicesArrive) {
    auto bus = failing_bus();
    FakeHardwareDevice::Options o;
    o.id = "behind";
    o.bus = bus;
    bus->set_devices({FakeHardwareDevice::create(o)});
    plug_bus(bus);
    bus->fail_listing(portix::ErrorCode::Success);
    const int starts = present(retry_timer(), "the retry timer")->start_count();
    present(retry_timer(), "the retry timer")->fire();
    ASSERT_TRUE(eventually([&] { return log_.events("+").size() == 1; }));
    on_queue([] {});
    EXPECT_EQ(log_.events("+"), std::vector<std::string>{"+behind"});
    // A successful pass leaves nothing to retry, so the timer is not started again.
    EXPECT_EQ(present(retry_timer(), "the retry timer")->start_count(), starts);
}

TEST_F(Retry, APassWhoseLastBusSucceedsKeepsTheRetryOfAnEarlierBusThatFailed) {
    auto a = failing_bus();
    auto b = failing_bus();
    // The pass takes the buses in address order.
    const bool a_first = std::less<portix::IHardwareBus*>()(a.get(), b.get());
    const auto earlier = a_first ? a : b;
    const auto later = a_first ? b : a;
    plug_bus(earlier);
    plug_bus(later);
    later->fail_listing(portix::ErrorCode::Success);
    run_failing_pass();
    // The earlier bus still failed, so the timer moves to the second delay of 4000 ms. The later
    // bus's success does not cancel the retry.
    EXPECT_EQ(present(retry_timer(), "the retry timer")->last_ms(), 4000);
    EXPECT_EQ(later->enumerations(), 2);

    // The earlier bus was enumerated on its plug and in the first pass.
    ASSERT_EQ(earlier->enumerations(), 2);
    earlier->fail_listing(portix::ErrorCode::Success);
    const int starts = present(retry_timer(), "the retry timer")->start_count();
    present(retry_timer(), "the retry timer")->fire();
    ASSERT_TRUE(eventually([&] { return earlier->enumerations() == 3; }));
    on_queue([] {});
    // A second empty job also gives a job queued while the first ran its turn before the counts
    // are read.
    on_queue([] {});
    // The later bus left the retry when it succeeded, so only the earlier bus is enumerated again.
    EXPECT_EQ(later->enumerations(), 2);
    EXPECT_EQ(present(retry_timer(), "the retry timer")->start_count(), starts);
}

TEST_F(Retry, ABusThatFailsWhileAPassRunsIsRetriedAfterThePass) {
    auto first = failing_bus();
    plug_bus(first);
    first->fail_listing(portix::ErrorCode::Success);
    // The first bus now succeeds, but its enumeration waits for open_gates, which keeps the pass
    // running.
    first->close_gate();
    const int starts = present(retry_timer(), "the retry timer")->start_count();
    present(retry_timer(), "the retry timer")->fire();
    ASSERT_TRUE(eventually([&] { return first->waiting_enumerations() == 1; }));

    // A second failure while a retry is pending leaves the timer alone.
    auto second = failing_bus();
    plug_bus(second);
    EXPECT_EQ(present(retry_timer(), "the retry timer")->start_count(), starts);

    first->open_gates();
    ASSERT_TRUE(eventually(
        [&] { return present(retry_timer(), "the retry timer")->start_count() == starts + 1; }));
    EXPECT_EQ(present(retry_timer(), "the retry timer")->last_ms(), 2000);
    second->fail_listing(portix::ErrorCode::Success);
    present(retry_timer(), "the retry timer")->fire();
    ASSERT_TRUE(eventually([&] { return second->enumerations() == 2; }));
    // The first bus is not enumerated again after its pass succeeded: it stays at its plug plus
    // one pass.
    EXPECT_EQ(first->enumerations(), 2);
}

TEST_F(Retry, TimerEventsOfOtherIdsDoNothing) {
    auto bus = failing_bus();
    plug_bus(bus);
    on_queue([this] { manager_->onTimerEvent(0); });
    on_queue([this] { manager_->onTimerEvent(2); });
    // Only the plug's enumeration happened, so neither id started a pass.
    EXPECT_EQ(bus->enumerations(), 1);
}

} // namespace
} // namespace ffbtest::manager
