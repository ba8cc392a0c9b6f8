// The device's connect delay (device option 0) on a clock the test moves.

#include "tests/portix/device/DeviceHarness.hpp"
#include "tests/sim/FakeTimerClock.hpp"

namespace ffbtest::device {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// The fake manager, its delayed connects counted on the test's clock.
class ClockedHost : public ffbtest::FakeDeviceManager {
public:
    explicit ClockedHost(std::shared_ptr<FakeTimerClock> clock) : clock_(std::move(clock)) {}
    std::shared_ptr<portix::TimerClock> timer_clock() override { return clock_; }

private:
    std::shared_ptr<FakeTimerClock> clock_;
};

class DelayedConnect : public DeviceHarness {
protected:
    DelayedConnect() { host = std::make_shared<ClockedHost>(clock); }

    std::shared_ptr<ConnectRecorder> record_connects() {
        auto recorder = std::make_shared<ConnectRecorder>();
        recorder->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Connect>>(device),
                            portix::immediate_executor());
        return recorder;
    }

    // A device with the delay on whose transport connects: the connect is held
    // back, its quiet second counted from 0.
    std::shared_ptr<ConnectRecorder> hold_a_connect_back() {
        start();
        device->set_delay_connect(0, true);
        // Subscribing sets the device up; with the delay on it does not connect yet.
        auto connects = record_connects();
        host->sync();
        EXPECT_TRUE(clock->wait_for_waiter(1000 * kMs));
        transport->raise_connect();
        host->sync();
        return connects;
    }

    std::shared_ptr<FakeTimerClock> clock = std::make_shared<FakeTimerClock>();
};

TEST_F(DelayedConnect, OnlyOptionZeroSwitchesTheDelay) {
    start();
    EXPECT_FALSE(device->delay_connect(0)) << "off until switched on";
    device->set_delay_connect(1, true);
    EXPECT_FALSE(device->delay_connect(1));
    EXPECT_FALSE(device->delay_connect(0));
    device->set_delay_connect(0, true);
    EXPECT_TRUE(device->delay_connect(0));
    device->set_delay_connect(0, false);
    EXPECT_FALSE(device->delay_connect(0));
}

TEST_F(DelayedConnect, ConnectWaitsForAQuietSecondThenRunsInOrder) {
    auto connects = hold_a_connect_back();
    EXPECT_TRUE(connects->events().empty());
    EXPECT_EQ(settled(submit(root_request(1), 0, portix::kOptionNoRetry)), ErrorCode::NotConnected)
        << "nothing is transmitted while the connect is held back";

    // A report carrying our software id 0.8 s in: the quiet second starts again.
    clock->set_ms(800);
    transport->send_report(ffbtest::frames::make_request(0, 1, kSoftwareId, {0, 0, 9}));
    ASSERT_TRUE(transport->wait_idle());
    clock->set_ms(1000);
    ASSERT_TRUE(clock->wait_for_waiter(1800 * kMs));
    host->sync();
    EXPECT_TRUE(connects->events().empty());

    clock->set_ms(1800);
    ASSERT_TRUE(eventually([&] { return connects->events().size() >= 2; }))
        << ::testing::PrintToString(connects->events());
    ASSERT_TRUE(transport->wait_idle());
    host->sync();
    EXPECT_EQ(connects->events(), (std::vector<std::string>{"connect", "connect(not retained)"}));
    EXPECT_EQ(settled(submit(root_request(2))), ErrorCode::Success);
}

TEST_F(DelayedConnect, DisconnectWhileHeldBackDropsTheConnect) {
    start();
    device->set_delay_connect(0, true);
    auto connects = record_connects();
    host->sync();
    ASSERT_TRUE(clock->wait_for_waiter(1000 * kMs));
    transport->set_connected(false);
    transport->raise_disconnect();
    ASSERT_TRUE(eventually([&] { return connects->has("disconnect"); }));

    clock->set_ms(1000);
    // The next connect is held back afresh and is the only one published.
    transport->set_connected(true);
    transport->raise_connect();
    ASSERT_TRUE(clock->wait_for_waiter(2000 * kMs));
    host->sync();
    EXPECT_EQ(connects->events(), (std::vector<std::string>{"disconnect"}));
    clock->set_ms(2000);
    ASSERT_TRUE(eventually([&] { return connects->events().size() >= 3; }));
    ASSERT_TRUE(transport->wait_idle());
    host->sync();
    EXPECT_EQ(connects->events(),
              (std::vector<std::string>{"disconnect", "connect", "connect(not retained)"}));
}

TEST_F(DelayedConnect, CloseLetsNoConnectThroughLater) {
    auto connects = hold_a_connect_back();
    device->close();

    // The held-back connect's quiet second ends after the close. Its delivery
    // runs on the manager's queue within milliseconds; the bound only leaves room.
    clock->set_ms(1000);
    EXPECT_FALSE(
        eventually([&] { return !connects->events().empty(); }, std::chrono::milliseconds(500)))
        << ::testing::PrintToString(connects->events());
    // A connect event that was already posted when the close ran.
    device->set_delay_connect(0, false);
    get_in_time(host->job_queue().async([this] { device->onConnect(nullptr); }, "late connect"));
    host->sync();
    EXPECT_TRUE(connects->events().empty()) << ::testing::PrintToString(connects->events());
    EXPECT_EQ(settled(submit(root_request(1))), ErrorCode::DeviceRemoved);
    EXPECT_TRUE(transport->written().empty());
}

} // namespace
} // namespace ffbtest::device
