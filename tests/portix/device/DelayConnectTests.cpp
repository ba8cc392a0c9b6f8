#include "tests/sim/FakeTimerClock.hpp"

#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "device/DelayConnect.hpp"
#include "device/DelayQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace ffbtest::device {
namespace {

using ffbtest::FakeTimerClock;
constexpr std::int64_t kMs = 1'000'000;

// The device side of a delayed connect: counts the connects it is given.
class Owner : public portix::IIHardwareDevice::Connect {
public:
    void onConnect(std::shared_ptr<portix::IHardwareDevice> device) override {
        empty_pointer = device == nullptr;
        connects.fetch_add(1);
    }
    bool wait_for(int count) {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connects.load() < count && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return connects.load() >= count;
    }
    std::atomic<int> connects{0};
    std::atomic<bool> empty_pointer{false};
};

class DelayConnectTest : public ::testing::Test {
protected:
    void SetUp() override { delay_.set_executor(portix::immediate_executor()); }
    std::shared_ptr<FakeTimerClock> clock_ = std::make_shared<FakeTimerClock>();
    Owner owner_;
    portix::DelayConnect delay_{&owner_, clock_};
};

TEST_F(DelayConnectTest, DisabledAnswersFalseEverywhere) {
    EXPECT_FALSE(delay_.on_connect());
    EXPECT_FALSE(delay_.on_init_device());
    EXPECT_FALSE(delay_.pending());
    EXPECT_FALSE(delay_.on_disconnect());
}

TEST_F(DelayConnectTest, ConnectIsDeliveredOnceAfterAQuietSecond) {
    delay_.set_enabled(true);
    EXPECT_TRUE(delay_.on_connect());
    EXPECT_TRUE(delay_.pending());
    EXPECT_TRUE(delay_.on_connect()); // waiting: no restart
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs));
    clock_->set_ms(1000);
    ASSERT_TRUE(owner_.wait_for(1));
    EXPECT_TRUE(owner_.empty_pointer.load());
    EXPECT_FALSE(delay_.pending());
    for (auto deadline : clock_->deadlines()) {
        EXPECT_EQ(deadline, 1000 * kMs);
    }
    // A connect was seen: initialisation connects at once.
    EXPECT_FALSE(delay_.on_init_device());
}

TEST_F(DelayConnectTest, ReportMovesTheQuietSecondOn) {
    delay_.set_enabled(true);
    ASSERT_TRUE(delay_.on_connect());
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs));
    clock_->set_ms(800);
    delay_.on_report();
    clock_->set_ms(1000);
    ASSERT_TRUE(clock_->wait_for_waiter(1800 * kMs));
    EXPECT_EQ(owner_.connects.load(), 0);
    EXPECT_TRUE(delay_.pending());
    clock_->set_ms(1800);
    ASSERT_TRUE(owner_.wait_for(1));
}

TEST_F(DelayConnectTest, DisconnectWhileWaitingDeliversNothing) {
    delay_.set_enabled(true);
    ASSERT_TRUE(delay_.on_connect());
    ASSERT_TRUE(clock_->wait_for_waiter(1000 * kMs));
    EXPECT_TRUE(delay_.on_disconnect());
    EXPECT_FALSE(delay_.pending());
    clock_->set_ms(1000);
    // A later connect is the only one delivered.
    ASSERT_TRUE(delay_.on_connect());
    ASSERT_TRUE(clock_->wait_for_waiter(2000 * kMs));
    clock_->set_ms(2000);
    ASSERT_TRUE(owner_.wait_for(1));
    EXPECT_EQ(owner_.connects.load(), 1);
}

TEST(DelayQueue, DestroyingFailsWaitingJobsWithJobQueueStopped) {
    auto clock = std::make_shared<FakeTimerClock>();
    auto queue = std::make_unique<portix::DelayQueue>("delay test", clock);
    auto waited = queue->wait_until(5000 * kMs);
    ASSERT_TRUE(clock->wait_for_waiter(5000 * kMs));
    queue.reset();
    try {
        waited.get();
        FAIL() << "completed";
    } catch (const portix::executor_error& e) {
        SUCCEED() << e.what();
    }
}

TEST(DelayQueue, CompletesWhenTheClockReachesTheDeadline) {
    auto clock = std::make_shared<FakeTimerClock>();
    portix::DelayQueue queue("delay test", clock);
    auto waited = queue.wait_until(10 * kMs);
    ASSERT_TRUE(clock->wait_for_waiter(10 * kMs));
    clock->set_ms(10);
    EXPECT_NO_THROW(waited.get());
}

} // namespace
} // namespace ffbtest::device
