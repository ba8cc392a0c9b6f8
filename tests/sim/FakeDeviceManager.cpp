/*
 * Backs the device host a device under test talks to. FakeTimer keeps its arming state under its
 * own mutex and publishes its event only when a test calls fire(). FakeDeviceManager hands its job
 * queue to the base host in the constructor. It keeps configuration, sentry records and timers
 * under one mutex, and the clock and active flag in atomics.
 */
#include "tests/sim/FakeDeviceManager.hpp"

#include "core/future.hpp"
#include "device/PerformanceCounter.hpp"
#include "tests/common/Eventually.hpp"

namespace ffbtest {

void FakeTimer::start_if_idle(int milliseconds) {
    std::lock_guard lock(timer_mutex_);
    // An armed timer is left as it is, so last_ms and start_count keep the first arming; start()
    // rearms every time.
    if (armed_) {
        return;
    }
    armed_ = true;
    last_ms_ = milliseconds;
    ++start_count_;
}

bool FakeTimer::start(int milliseconds) {
    std::lock_guard lock(timer_mutex_);
    armed_ = true;
    last_ms_ = milliseconds;
    ++start_count_;
    return true;
}

bool FakeTimer::stop() {
    std::lock_guard lock(timer_mutex_);
    armed_ = false;
    return true;
}

void FakeTimer::fire() {
    {
        // Disarming under the lock but notifying after it lets a handler that runs on this thread
        // call start() or armed() without blocking on the same mutex.
        std::lock_guard lock(timer_mutex_);
        armed_ = false;
    }
    const int id = id_;
    notify([id](portix::IITimer::TimerEvent* s) { s->onTimerEvent(id); },
           "Timer::TimerEvent::onTimerEvent");
}

bool FakeTimer::armed() const {
    std::lock_guard lock(timer_mutex_);
    return armed_;
}

int FakeTimer::last_ms() const {
    std::lock_guard lock(timer_mutex_);
    return last_ms_;
}

int FakeTimer::start_count() const {
    std::lock_guard lock(timer_mutex_);
    return start_count_;
}

// The queue is registered with the base host before any job can be posted, and the cookie entry
// makes config_value answer true for it.
FakeDeviceManager::FakeDeviceManager() : queue_("portix internal jobs", 1, 1, 0) {
    set_job_queue(queue_);
    config_[portix::ConfigItem::ConfigurationCookie] = true;
}

FakeDeviceManager::~FakeDeviceManager() = default;

bool FakeDeviceManager::config_value(portix::ConfigItem item) {
    std::lock_guard lock(state_mutex_);
    const auto it = config_.find(item);
    // An item never set reads as false.
    return it != config_.end() && it->second;
}

void FakeDeviceManager::set_config_value(portix::ConfigItem item, bool value) {
    std::lock_guard lock(state_mutex_);
    config_[item] = value;
}

void FakeDeviceManager::sentry_event(int severity, int category, std::string text, bool flagged) {
    std::lock_guard lock(state_mutex_);
    sentry_.push_back({severity, category, std::move(text), flagged});
}

std::vector<SentryRecord> FakeDeviceManager::sentry_events() const {
    std::lock_guard lock(state_mutex_);
    return sentry_;
}

std::shared_ptr<portix::ITimer> FakeDeviceManager::create_timer(int id) {
    auto timer = std::make_shared<FakeTimer>(id);
    std::lock_guard lock(state_mutex_);
    // A second timer with the same id replaces the first in the map, so timer(id) returns the
    // newer one.
    timers_[id] = timer;
    return timer;
}

std::int64_t FakeDeviceManager::now_ns() {
    const std::int64_t set = clock_ns_.load();
    // After set_clock_ns(5'000'000) and advance_clock_ms(2), this answers 7'000'000.
    return set >= 0 ? set : portix::performance_counter_ns();
}

std::shared_ptr<FakeTimer> FakeDeviceManager::timer(int id) const {
    std::lock_guard lock(state_mutex_);
    const auto it = timers_.find(id);
    return it == timers_.end() ? nullptr : it->second;
}

void FakeDeviceManager::set_active(bool active) {
    // The flag is stored before the event, so a handler that reads active() sees the new value.
    active_.store(active);
    notify([active](portix::IIDeviceHost::ActiveChanged* s) { s->onActiveChanged(active); },
           "DeviceManager::ActiveChanged::onActiveChanged");
}

void FakeDeviceManager::sync() {
    portix::executor queue = queue_;
    // The empty job finishes only after the jobs posted before it.
    get_in_time(queue.async([] {}, "sync"));
}

} // namespace ffbtest
