#include "tests/common/BoundedThread.hpp"
#include "tests/sim/FakeTimerClock.hpp"

#include "Windows/hid/WriteErrorReporter.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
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

TEST(WriteErrorReporterInFlight, DestroyingWaitsForAReportAlreadyTaken) {
    // The report's callbacks reach into the reporter's device: a destructor
    // that returned while one is still running would leave it on freed state.
    auto clock = std::make_shared<FakeTimerClock>();
    std::mutex sent_mutex; // guards sent
    std::vector<std::uint32_t> sent;
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto reporter = std::make_unique<portix::WriteErrorReporter>(
        clock, 10'000, [](unsigned) { return true; },
        [&, released](std::uint32_t error) {
            {
                std::lock_guard lock(sent_mutex);
                sent.push_back(error);
            }
            entered.set_value();
            // Bounded, so a fault fails the test below instead of hanging it.
            released.wait_for(std::chrono::seconds(10));
        });
    reporter->failed(31, 0);
    clock->set_ms(10'000);
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    auto destroyed =
        ffbtest::call_in_background("the reporter's destruction", [&] { reporter.reset(); });
    EXPECT_FALSE(destroyed.returns_within(std::chrono::milliseconds(200)))
        << "the destructor returned while the report was still running";
    release.set_value();
    destroyed.get();
    // Taken before the destruction began, so it went out.
    std::lock_guard lock(sent_mutex);
    EXPECT_EQ(sent, std::vector<std::uint32_t>{31});
}

TEST(WriteErrorReporterOwnThread, DestroyedByItsOwnReportEndsWithoutReportingMore) {
    // The report's receiver lets go of the reporter (its device's last holder
    // went in the report): the worker must neither wait for itself nor go on
    // with the other error that is due.
    auto clock = std::make_shared<FakeTimerClock>();
    std::mutex sent_mutex; // guards sent and reporter
    std::vector<std::uint32_t> sent;
    std::unique_ptr<portix::WriteErrorReporter> reporter;
    std::promise<void> destroyed;
    // Freed with the callbacks, which the worker keeps until it ends.
    auto token = std::make_shared<int>(0);
    std::weak_ptr<int> worker_state = token;
    reporter = std::make_unique<portix::WriteErrorReporter>(
        clock, 10'000, [](unsigned) { return true; },
        [&, token = std::move(token)](std::uint32_t error) {
            std::unique_ptr<portix::WriteErrorReporter> last;
            {
                std::lock_guard lock(sent_mutex);
                sent.push_back(error);
                last = std::move(reporter);
            }
            if (last) {
                last.reset();
                destroyed.set_value();
            }
        });
    {
        std::lock_guard lock(sent_mutex);
        reporter->failed(31, 0);
        reporter->failed(1167, 0);
    }
    ASSERT_TRUE(clock->wait_for_waiter(10'000 * kMs));
    clock->set_ms(10'000);
    auto done = destroyed.get_future();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!worker_state.expired() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(worker_state.expired()) << "the worker did not end";
    std::lock_guard lock(sent_mutex);
    EXPECT_EQ(sent.size(), 1u);
}

} // namespace
