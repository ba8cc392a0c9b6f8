// The device manager as a portix::Device sees it: the internal job queue ("portix
// internal jobs", one worker), the software id for new devices, the active flag and
// its event, configuration values (option 13 on, the rest off, unless set), a record
// of sentry events, timers that tests fire by hand and a clock they can stop.
#pragma once

#include "core/job_queue.hpp"
#include "device/StandardDeviceHost.hpp"
#include "device/interfaces/ITimer.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest {

// A timer that only records how it was armed; fire() delivers its event.
class FakeTimer : public portix::ITimer {
public:
    explicit FakeTimer(int id) : id_(id) {}

    void start_if_idle(int milliseconds) override;
    bool start(int milliseconds) override;
    bool stop() override;

    // Publishes the timer's event to its subscribers and disarms it.
    void fire();
    bool armed() const;
    // The duration of the last arming; -1 before the first.
    int last_ms() const;
    int start_count() const;
    int id() const { return id_; }

private:
    const int id_;
    mutable std::mutex timer_mutex_; // guards the three fields below
    bool armed_ = false;
    int last_ms_ = -1;
    int start_count_ = 0;
};

struct SentryRecord {
    int severity;
    int category;
    std::string text;
    bool flagged;
};

class FakeDeviceManager : public portix::StandardDeviceHost {
public:
    FakeDeviceManager();
    ~FakeDeviceManager() override;

    int software_id() override { return software_id_.load(); }
    bool active() override { return active_.load(); }
    bool config_value(portix::ConfigItem item) override;
    void sentry_event(int severity, int category, std::string text, bool flagged) override;
    std::shared_ptr<portix::ITimer> create_timer(int id) override;
    // The system's counter until set_clock_ns; from then on the time set by hand.
    std::int64_t now_ns() override;

    void set_software_id(int id) { software_id_.store(id); }
    // Stores the flag and publishes it to the subscribers.
    void set_active(bool active);
    void set_config_value(portix::ConfigItem item, bool value);
    // Stops the device's clock at `ns`; advance_clock_ms moves it on.
    void set_clock_ns(std::int64_t ns) { clock_ns_.store(ns); }
    void advance_clock_ms(std::int64_t ms) { clock_ns_.fetch_add(ms * 1'000'000); }
    std::vector<SentryRecord> sentry_events() const;
    // The most recent timer made with that id (one per device; tests use one device).
    std::shared_ptr<FakeTimer> timer(int id) const;
    // Waits until every job posted to the internal queue so far has run;
    // throws when they have not within kWaitLimit.
    void sync();
    // Stops the internal queue, as a manager shutting down does: jobs still
    // queued and jobs posted later fail with job_queue_stopped. May be called
    // from a job on the queue. sync() fails from then on.
    void stop_queue() { queue_.stop(); }

private:
    portix::job_queue queue_;
    std::atomic<int> software_id_{12};
    std::atomic<bool> active_{true};
    std::atomic<std::int64_t> clock_ns_{-1}; // -1: the system's counter
    mutable std::mutex state_mutex_;         // guards the three fields below
    std::map<portix::ConfigItem, bool> config_;
    std::vector<SentryRecord> sentry_;
    std::map<int, std::shared_ptr<FakeTimer>> timers_;
};

} // namespace ffbtest
