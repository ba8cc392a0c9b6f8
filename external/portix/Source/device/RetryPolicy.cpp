/*
 * Decides how a request's attempt loop retries: it classifies errors as retryable, adds jitter to
 * the back-off, and keeps per-class ping and back-off flags. It also tracks whether a round has
 * seen any report and doubles the recheck delay for an unresponsive device. Each Run counts one
 * request's attempts and silent rounds against the policy's thresholds. A Run calls begin_round on
 * its policy at each round, and note_report clears that silence from the read side.
 */
#include "device/RetryPolicy.hpp"

#include "device/BackOff.hpp"

#include <algorithm>
#include <cstdlib>

namespace portix {

RetryPolicy::RetryPolicy(int protocol_family, HardwareResetLimit& reset_limit)
    : reset_limit_(reset_limit) {
    // Only family 2 gets a nonzero hardware reset threshold, so only it can ask for resets.
    if (protocol_family == 2) {
        unresponsive_threshold_ = 7;
        hardware_reset_threshold_ = 5;
    }
}

void RetryPolicy::set(int max_retries, int unresponsive_threshold, unsigned interval_cap_s) {
    max_retries_.store(max_retries);
    unresponsive_threshold_.store(unresponsive_threshold);
    // The recheck sequence starts at the cap or at 60 s, whichever is lower. Its current step
    // restarts there.
    const unsigned initial = std::min(interval_cap_s, 60u);
    initial_interval_s_.store(initial);
    interval_cap_s_.store(interval_cap_s);
    recheck_interval_s_.store(initial);
}

bool RetryPolicy::is_retryable(ErrorCode code) {
    switch (code) {
    case ErrorCode::NoResponse:
    case ErrorCode::CannotOpenHandleToDevice:
    case ErrorCode::Vxp10ConnectFail:
    case ErrorCode::Vxp10Busy:
    case ErrorCode::Vxp10ResourceError:
    case ErrorCode::WriteTimeout:
    case ErrorCode::Vxp20Busy:
    case ErrorCode::SpuriousWriteError:
    case ErrorCode::SwidConflict:
    case ErrorCode::ArbppTimeout:
    case ErrorCode::ArbppMalformed:
        return true;
    default:
        return false;
    }
}

int RetryPolicy::back_off_ms(int attempt) {
    // Adds 0 to 499 ms of jitter to the base wait for this attempt count.
    return std::rand() % 500 + back_off_base_ms(attempt);
}

void RetryPolicy::ask_ping_all() {
    ping_[0].store(true);
    ping_[1].store(true);
}

void RetryPolicy::clear_pings() {
    ping_[0].store(false);
    ping_[1].store(false);
}

void RetryPolicy::note_report() {
    // The interval falls back to its start only on the first report after a silent round began.
    if (no_report_since_round_.exchange(false)) {
        recheck_interval_s_.store(initial_interval_s_.load());
    }
}

// Returns the current interval and stores its double, capped, for the next call. With 60 s and a
// 3600 s cap the calls return 60000, 120000, 240000 ms and so on up to 3600000.
std::optional<int> RetryPolicy::next_recheck_ms() {
    const unsigned interval = recheck_interval_s_.load();
    if (interval >= 4294967u) {
        return std::nullopt;
    }
    recheck_interval_s_.store(std::min(interval_cap_s_.load(), 2 * interval));
    return int(interval * 1000u);
}

void RetryPolicy::reset_hardware(std::int64_t now_ns, const std::function<bool()>& reset) {
    reset_limit_.reset_if_allowed(now_ns, reset);
}

// With the defaults of 9 retries and threshold 2 this allows (9 + 1) * (2 + 3) + 1 = 51 rounds.
RetryPolicy::Run::Run(RetryPolicy& policy, RequestClass cls)
    // Per attempt number the rules need up to threshold + 1 silent rounds, the
    // round that counts the attempt and one repeated ping after a software-id
    // conflict; one more round reaches the unresponsive decision.
    : policy_(policy), class_(cls),
      max_rounds_((static_cast<long long>(std::max(policy.max_retries(), 0)) + 1) *
                      (static_cast<long long>(std::max(policy.unresponsive_threshold(), 0)) + 3) +
                  1) {}

bool RetryPolicy::Run::next_round() {
    if (++rounds_ > max_rounds_) {
        return false;
    }
    policy_.begin_round();
    // previous_attempt_ starts at -1, so the first round also starts the silent count at zero.
    if (attempt_ != previous_attempt_) {
        silent_ = 0;
        previous_attempt_ = attempt_;
    }
    return true;
}

void RetryPolicy::Run::count_failure(ErrorCode code) {
    // A NoResponse after some report came in this round counts as an attempt, not as silence.
    if (code == ErrorCode::NoResponse && policy_.silent_since_round()) {
        ++silent_;
    } else {
        count_attempt();
    }
}

void RetryPolicy::Run::count_attempt() {
    ++attempt_;
    policy_.ask_back_off(class_);
}

bool RetryPolicy::Run::wants_hardware_reset() const {
    const int threshold = policy_.hardware_reset_threshold();
    // A threshold of 0 turns hardware resets off.
    return threshold != 0 && silent_ >= threshold;
}

bool RetryPolicy::Run::unresponsive() const {
    // With threshold 2, the third silent round in a row makes the device unresponsive.
    return silent_ > policy_.unresponsive_threshold();
}

bool RetryPolicy::Run::out_of_attempts() const {
    return attempt_ > policy_.max_retries();
}

} // namespace portix
