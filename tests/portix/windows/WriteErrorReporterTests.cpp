#include "tests/sim/FakeTimerClock.hpp"

#include "Windows/hid/WriteErrorReporter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ffbtest::FakeTimerClock;
constexpr std::int64_t kMs = 1'000'000;

class WriteErrorReporterTest : public ::testing::Test {
protected:
    portix::WriteErrorReporter& reporter() {
        if (!reporter_) {
            reporter_ = std::make_unique<portix::WriteErrorReporter>(
                clock_, 10'000, [this](unsigned count) { return count == power_.load(); },
                [this](std::uint32_t error) {
                    std::lock_guard lock(sent_mutex_);
                    sent_.push_back(error);
                });
        }
        return *reporter_;
    }
    bool wait_until_idle() {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (reporter().pending() != 0) {
            if (std::chrono::steady_clock::now() > give_up) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    std::vector<std::uint32_t> sent() {
        std::lock_guard lock(sent_mutex_);
        return sent_;
    }

    std::shared_ptr<FakeTimerClock> clock_ = std::make_shared<FakeTimerClock>();
    std::atomic<unsigned> power_{0};
    std::mutex sent_mutex_; // guards sent_
    std::vector<std::uint32_t> sent_;
    std::unique_ptr<portix::WriteErrorReporter> reporter_;
};

TEST_F(WriteErrorReporterTest, BurstOfFailuresCoalescesIntoOneEntryPerErrorAndOneWorker) {
    for (int i = 0; i < 500; ++i) {
        reporter().failed(i % 2 == 0 ? 31 : 1167, 0);
    }
    EXPECT_EQ(reporter().pending(), 2u);
    EXPECT_EQ(reporter().workers_started(), 1);
    ASSERT_TRUE(clock_->wait_for_waiter(10'000 * kMs));
    EXPECT_TRUE(sent().empty());
    clock_->set_ms(10'000);
    ASSERT_TRUE(wait_until_idle());
    auto reports = sent();
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::uint32_t>{31, 1167}));
    // Already reported: later failures of the same error stay silent.
    reporter().failed(31, 0);
    EXPECT_EQ(reporter().pending(), 0u);
    EXPECT_EQ(reporter().workers_started(), 1);
}

TEST_F(WriteErrorReporterTest, PowerChangeDuringTheDelaySuppressesTheReport) {
    reporter().failed(31, 0);
    ASSERT_TRUE(clock_->wait_for_waiter(10'000 * kMs));
    power_.store(1);
    clock_->set_ms(10'000);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_TRUE(sent().empty());
    // Not reported, so the same error later is reported.
    reporter().failed(31, 1);
    clock_->set_ms(20'000);
    ASSERT_TRUE(wait_until_idle());
    EXPECT_EQ(sent(), std::vector<std::uint32_t>{31});
}

TEST_F(WriteErrorReporterTest, DestroyingDropsWaitingReports) {
    reporter().failed(31, 0);
    ASSERT_TRUE(clock_->wait_for_waiter(10'000 * kMs));
    reporter_.reset();
    EXPECT_TRUE(sent().empty());
}

} // namespace
