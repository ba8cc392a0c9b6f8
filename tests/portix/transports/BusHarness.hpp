// A stand-in for the device manager as the wrapping buses see it, and a
// listener that keeps the plug events a bus raises.
#pragma once

#include "core/ErrorCode.hpp"
#include "core/LastError.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "device/interfaces/IHardwareDevice.hpp"
#include "tests/common/Eventually.hpp"
#include "transports/IBusHost.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ffbtest::transports {

class FakeBusHost : public portix::IBusHost {
public:
    struct Report {
        std::string source;
        portix::ErrorCode code;
    };

    FakeBusHost() : queue_("portix internal jobs", 0, 1, 0) { set_job_queue(queue_); }

    bool config_value(portix::ConfigItem item) override {
        std::lock_guard lock(mutex_);
        auto it = config_.find(item);
        return it != config_.end() && it->second;
    }
    void unreported_error(const char* source) override {
        const auto code = portix::last_error_status().code;
        if (code == portix::ErrorCode::Success) {
            return;
        }
        std::lock_guard lock(mutex_);
        reports_.push_back({source, code});
    }

    void set_config(portix::ConfigItem item, bool value) {
        std::lock_guard lock(mutex_);
        config_[item] = value;
    }
    std::vector<Report> reports() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    // Runs `f` as a job of the host's queue, where the buses do their work,
    // and waits for it; also lets every job posted before it finish.
    template <class F>
    auto run(F f) {
        return get_in_time(queue_.async(std::move(f), "test job"));
    }
    void drain() {
        run([] {});
    }

private:
    portix::job_queue queue_;
    mutable std::mutex mutex_; // guards config_ and reports_
    std::map<portix::ConfigItem, bool> config_;
    std::vector<Report> reports_;
};

class PlugRecorder : public portix::Subscriber<portix::IIHardwareBus::PlugUnplug> {
public:
    struct Event {
        std::string what; // "plug", "unplug", "power"
        std::shared_ptr<portix::IHardwareDevice> device;
        bool suspending = false;
    };

    void listen(const std::shared_ptr<portix::IHardwareBus>& bus) {
        subscribe(bus, portix::immediate_executor());
    }

    std::vector<Event> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }

    void onPlug(std::shared_ptr<portix::IHardwareDevice> device) override {
        add({"plug", std::move(device)});
    }
    void onUnplug(std::shared_ptr<portix::IHardwareDevice> device) override {
        add({"unplug", std::move(device)});
    }
    void onPowerChange(bool suspending) override { add({"power", nullptr, suspending}); }

private:
    void add(Event e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }

    std::mutex mutex_; // guards events_
    std::vector<Event> events_;
};

} // namespace ffbtest::transports
