// The retry policy and the counters of one attempt loop, without any device.

#include "device/RetryPolicy.hpp"

#include <gtest/gtest.h>

namespace ffbtest::device {
namespace {

using portix::ErrorCode;
using portix::HardwareResetLimit;
using portix::RetryPolicy;
using Class = RetryPolicy::RequestClass;

class RetryRun : public ::testing::Test {
protected:
    // Far beyond any run the tests make: a run still going there never stops.
    static constexpr int kRoundLimit = 10000;

    // Runs rounds in which `failure` is counted (as a silent round when
    // `silent`), until the loop says stop; the number of rounds started.
    int rounds_until_stop(RetryPolicy& policy, ErrorCode failure, bool silent) {
        // The loop checks for a stop first, then notes a report when the round is not silent. Only
        // then does it count the failure, so a noisy failure counts as an attempt and a silent one
        // as silence.
        RetryPolicy::Run run(policy, Class::Normal);
        int rounds = 0;
        while (run.next_round()) {
            // kRoundLimit turns a loop that never stops into a test failure instead of a hung run.
            if (++rounds > kRoundLimit) {
                ADD_FAILURE() << "the run did not stop within " << kRoundLimit << " rounds";
                break;
            }
            if (run.unresponsive() || run.out_of_attempts()) {
                break;
            }
            if (!silent) {
                policy.note_report();
            }
            run.count_failure(failure);
        }
        return rounds;
    }

    HardwareResetLimit limit;
};

// Every row spends one extra round that only decides to stop. Noisy rows count max_retries + 1
// failures, for example 2 retries giving 3 plus 1 = 4. Silent rows count threshold + 1 silent
// rounds, for example threshold 25 giving 26 plus 1 = 27.
TEST_F(RetryRun, AttemptsEndAfterMaxRetriesAndSilenceAfterTheThreshold) {
    struct Case {
        int family;
        int max_retries;
        int threshold;
        ErrorCode failure;
        bool silent;
        int rounds; // the last one only decides
    };
    const Case cases[] = {
        {1, 2, 2, ErrorCode::Vxp20Busy, false, 4},   {1, 0, 2, ErrorCode::NoResponse, false, 2},
        {1, 9, 2, ErrorCode::NoResponse, true, 4},   {2, 9, 7, ErrorCode::NoResponse, true, 9},
        {1, 0, 25, ErrorCode::NoResponse, true, 27}, {1, 3, 40, ErrorCode::NoResponse, true, 42},
    };
    for (const auto& c : cases) {
        RetryPolicy policy(c.family, limit);
        // Family 2 is never passed to set, so its row exercises the policy's own values, and its
        // retries and threshold only label the failure message.
        if (c.family == 1) {
            policy.set(c.max_retries, c.threshold, 3600);
        }
        EXPECT_EQ(rounds_until_stop(policy, c.failure, c.silent), c.rounds)
            << "retries " << c.max_retries << ", threshold " << c.threshold;
    }
}

TEST_F(RetryRun, SilenceCountsAfreshAfterEachAttempt) {
    RetryPolicy policy(1, limit);
    policy.set(9, 2, 3600);
    RetryPolicy::Run run(policy, Class::Normal);
    ASSERT_TRUE(run.next_round());
    // Without note_report the failure is silent, so the silent count grows and no attempt is used.
    run.count_failure(ErrorCode::NoResponse); // silent
    ASSERT_TRUE(run.next_round());
    run.count_failure(ErrorCode::NoResponse); // silent
    EXPECT_EQ(run.silent(), 2);
    EXPECT_FALSE(policy.back_off_asked(Class::Normal)) << "silence does not back off";
    ASSERT_TRUE(run.next_round());
    policy.note_report();
    // A report in the round makes the failure an attempt, which asks only the Normal class to back
    // off.
    run.count_failure(ErrorCode::NoResponse); // a report came: an attempt
    EXPECT_EQ(run.attempt(), 1);
    EXPECT_TRUE(policy.back_off_asked(Class::Normal));
    EXPECT_FALSE(policy.back_off_asked(Class::Vlp));
    ASSERT_TRUE(run.next_round());
    // The new round starts its silent count from zero.
    EXPECT_EQ(run.silent(), 0);
}

TEST_F(RetryRun, RoundsAreBoundedEvenWhenNothingIsCounted) {
    RetryPolicy policy(1, limit);
    policy.set(1, 2, 3600);
    RetryPolicy::Run run(policy, Class::Normal);
    int rounds = 0;
    while (run.next_round()) {
        // a ping answered, then asked again: counts nothing
        if (++rounds > kRoundLimit) {
            FAIL() << "the run did not stop within " << kRoundLimit << " rounds";
        }
    }
    // Two attempt numbers, each with three silent rounds, the attempt and a repeated ping.
    EXPECT_EQ(rounds, 2 * (2 + 3) + 1);
}

TEST_F(RetryRun, HardwareResetsFromTheArbalestThresholdWithinTheLimit) {
    // The family 1 run never wants a hardware reset, while the family 2 run wants one from its
    // fifth silent round on.
    RetryPolicy vxp(1, limit);
    RetryPolicy arbalest(2, limit);
    RetryPolicy::Run vxp_run(vxp, Class::Normal);
    RetryPolicy::Run run(arbalest, Class::Normal);
    int asked = 0;
    for (int silent = 0; silent < 9; ++silent) {
        ASSERT_TRUE(run.next_round());
        ASSERT_TRUE(vxp_run.next_round());
        EXPECT_FALSE(vxp_run.wants_hardware_reset());
        EXPECT_EQ(run.wants_hardware_reset(), silent >= 5) << silent;
        if (run.wants_hardware_reset()) {
            // Times are in nanoseconds, one second per round. Resets are wanted at 5, 6, 7 and 8
            // seconds, but the shared HardwareResetLimit lets only three of them reach the
            // callback.
            arbalest.reset_hardware(std::int64_t(silent) * 1'000'000'000, [&] {
                ++asked;
                return true;
            });
        }
        run.count_failure(ErrorCode::NoResponse);
        vxp_run.count_failure(ErrorCode::NoResponse);
    }
    EXPECT_EQ(asked, 3) << "three resets within five minutes";
}

TEST(RetryPolicy, RecheckIntervalDoublesUpToTheCapAndReportsRestartIt) {
    HardwareResetLimit limit;
    RetryPolicy policy(1, limit);
    policy.set(9, 2, 200);
    // Starting at 60000 ms the interval doubles, and the 200-second cap clips the third step from
    // 240000 to 200000.
    EXPECT_EQ(policy.next_recheck_ms(), 60000);
    EXPECT_EQ(policy.next_recheck_ms(), 120000);
    EXPECT_EQ(policy.next_recheck_ms(), 200000);
    EXPECT_EQ(policy.next_recheck_ms(), 200000);
    policy.note_report();
    EXPECT_EQ(policy.next_recheck_ms(), 200000)
        << "a report outside a silent round changes nothing";
    // Only a report inside a round that begin_round opened restarts the interval at 60000.
    policy.begin_round();
    policy.note_report();
    EXPECT_EQ(policy.next_recheck_ms(), 60000);
    // With a near-unbounded cap, twenty more doublings pass any timer's range, and the call then
    // returns empty instead of a value.
    policy.set(9, 2, 0xFFFFFFFFu);
    for (int i = 0; i < 20; ++i) {
        policy.next_recheck_ms();
    }
    EXPECT_FALSE(policy.next_recheck_ms().has_value()) << "too long for a timer";
}

TEST(RetryPolicy, PingsAreAskedPerClass) {
    HardwareResetLimit limit;
    RetryPolicy policy(1, limit);
    policy.ask_ping(Class::Vlp);
    EXPECT_FALSE(policy.take_ping(Class::Normal));
    // A ping is asked per class and take_ping consumes it, so a second take returns false.
    EXPECT_TRUE(policy.take_ping(Class::Vlp));
    EXPECT_FALSE(policy.take_ping(Class::Vlp));
    policy.ask_ping_all();
    // clear_pings cancels what ask_ping_all set for every class.
    policy.clear_pings();
    EXPECT_FALSE(policy.ping_asked(Class::Normal));
    EXPECT_FALSE(policy.ping_asked(Class::Vlp));
}

} // namespace
} // namespace ffbtest::device
