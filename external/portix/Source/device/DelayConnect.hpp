#pragma once

#include "core/executor.hpp"
#include "device/DelayQueue.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace portix {

// Holds back a device's connect until its transport has been quiet for one
// second after the connection or after its last report. Disabled when made;
// while a delayed connect is pending the device is not to transmit.
class DelayConnect {
public:
    static constexpr std::int64_t kQuietNs = 1'000'000'000;

    // `owner` gets onConnect (with an empty device) once the quiet second passed.
    explicit DelayConnect(IIHardwareDevice::Connect* owner,
                          std::shared_ptr<TimerClock> clock = TimerClock::steady());
    DelayConnect(const DelayConnect&) = delete;
    DelayConnect& operator=(const DelayConnect&) = delete;
    ~DelayConnect();

    // The executor the delayed connect is delivered on (the device's own).
    void set_executor(executor owner_executor);
    void set_enabled(bool enabled) { state_->enabled.store(enabled); }
    bool enabled() const { return state_->enabled.load(); }

    // True: do not connect now, a delayed connect follows.
    bool on_connect();
    bool on_init_device();
    // Whether a delayed connect was pending; it no longer is.
    bool on_disconnect();
    void on_report();
    bool pending() const { return state_->pending.load(); }

private:
    // Shared with the continuations of armings, so that one running late
    // never reaches a destroyed object.
    struct State {
        IIHardwareDevice::Connect* owner;
        std::shared_ptr<TimerClock> clock;
        executor owner_executor;
        std::atomic<bool> enabled{false};
        std::atomic<bool> pending{false};
        std::atomic<std::uint32_t> generation{0};
        std::atomic<bool> delivering{false};
        std::atomic<bool> connect_seen{false};
        std::mutex report_mutex; // guards the two report fields and queue
        std::int64_t last_report_ns = 0;
        bool report_arrived = false;
        std::unique_ptr<DelayQueue> queue;
    };
    static void arm(const std::shared_ptr<State>& state, std::int64_t start_ns);

    std::shared_ptr<State> state_;
};

} // namespace portix
