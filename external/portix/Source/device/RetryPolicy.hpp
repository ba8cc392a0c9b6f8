#pragma once

#include "core/ErrorCode.hpp"
#include "device/HardwareResetLimit.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

namespace portix {

// When a request is tried again: how many counted attempts and silent rounds
// it gets, which errors are worth another try, how long to back off, when to
// ping first, when a silent device becomes unresponsive and how often it is
// then rechecked, and when to ask for a hardware reset (within the process's
// reset limit). Settings and flags are atomics: the write thread reads them
// while callers and the read thread change them.
class RetryPolicy {
public:
    // Normal requests and VLP transfers keep their own ping and back-off flags.
    enum class RequestClass { Normal = 0, Vlp = 1 };

    class Run;

    // Arbalest transports (protocol family 2) are slower to recover; they get
    // more room and hardware resets.
    explicit RetryPolicy(int protocol_family,
                         HardwareResetLimit& reset_limit = HardwareResetLimit::process());

    void set(int max_retries, int unresponsive_threshold, unsigned interval_cap_s);
    int max_retries() const { return max_retries_.load(); }
    int unresponsive_threshold() const { return unresponsive_threshold_.load(); }
    int hardware_reset_threshold() const { return hardware_reset_threshold_; }
    unsigned interval_cap_s() const { return interval_cap_s_.load(); }

    static bool is_retryable(ErrorCode code);
    // The wait before a retry after `attempt` counted attempts, with up to
    // half a second of jitter.
    static int back_off_ms(int attempt);

    // Ping before the next attempt of a class.
    void ask_ping(RequestClass cls) { ping_[index(cls)].store(true); }
    void ask_ping_all();
    void clear_pings();
    bool take_ping(RequestClass cls) { return ping_[index(cls)].exchange(false); }
    bool ping_asked(RequestClass cls) const { return ping_[index(cls)].load(); }

    // Back off before the next attempt of a class.
    void ask_back_off(RequestClass cls) { back_off_[index(cls)].store(true); }
    bool back_off_asked(RequestClass cls) const { return back_off_[index(cls)].load(); }
    void clear_back_off(RequestClass cls) { back_off_[index(cls)].store(false); }

    // Silence: a round starts without reports; any report ends the silence.
    void begin_round() { no_report_since_round_.store(true); }
    bool silent_since_round() const { return no_report_since_round_.load(); }
    void note_report();

    // The delay before an unresponsive device is rechecked, doubling up to the
    // cap each time; nothing when it is too long for a timer.
    std::optional<int> next_recheck_ms();

    // Asks `reset` for a hardware reset, within the process's limit.
    void reset_hardware(std::int64_t now_ns, const std::function<bool()>& reset);

private:
    static std::size_t index(RequestClass cls) { return std::size_t(cls); }

    HardwareResetLimit& reset_limit_;
    std::atomic<int> max_retries_{9};
    std::atomic<int> unresponsive_threshold_{2};
    int hardware_reset_threshold_ = 0;
    std::atomic<unsigned> recheck_interval_s_{60};
    std::atomic<unsigned> initial_interval_s_{60};
    std::atomic<unsigned> interval_cap_s_{3600};
    std::array<std::atomic<bool>, 2> ping_{};
    std::array<std::atomic<bool>, 2> back_off_{};
    std::atomic<bool> no_report_since_round_{false};
};

// The counters of one request's attempt loop. Every round either counts a
// silent round (no report at all) or an attempt, or repeats a ping; silent
// rounds count afresh after each attempt.
class RetryPolicy::Run {
public:
    Run(RetryPolicy& policy, RequestClass cls);

    // Starts the next round; false when the loop has had every round the rules
    // can need, whatever the reports looked like.
    bool next_round();
    // Counts a failed round: silence when nothing at all came back, else an
    // attempt, after which the loop backs off.
    void count_failure(ErrorCode code);
    // Counts an attempt (one the device answered busy, for instance).
    void count_attempt();

    int attempt() const { return attempt_; }
    int silent() const { return silent_; }
    bool wants_hardware_reset() const;
    bool unresponsive() const;
    bool out_of_attempts() const;

private:
    RetryPolicy& policy_;
    RequestClass class_;
    int attempt_ = 0;
    int silent_ = 0;
    int previous_attempt_ = -1;
    long long rounds_ = 0;
    long long max_rounds_;
};

} // namespace portix
