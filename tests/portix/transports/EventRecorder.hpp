// Listens to every event of a hardware device on the immediate executor and
// keeps what it heard, in order, for the transport suites.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::transports {

// Subscribes to four event interfaces of a hardware device and stores each callback as an Event in
// arrival order. Each listen_ function subscribes one interface on the immediate executor, so the
// event is stored inside the call that raised it. A test can therefore inspect it right after
// raising. All callbacks append under one mutex, so events arriving from other threads are kept
// whole.
class EventRecorder : public portix::Subscriber<portix::IIHardwareDevice::Read>,
                      public portix::Subscriber<portix::IIHardwareDevice::Write>,
                      public portix::Subscriber<portix::IIHardwareDevice::Connect>,
                      public portix::Subscriber<portix::IIHardwareDevice::FastDisconnect> {
public:
    struct Event {
        std::string what; // "read", "write", "traffic", "connect", "disconnect", "fast"
        Bytes report;
        unsigned value = 0;  // os error
        unsigned length = 0; // read length, or the error code of a write outcome
        portix::DeviceInterface channel = portix::DeviceInterface::Primary;
        std::shared_ptr<portix::IHardwareDevice> device;
    };

    void listen_reads(const std::shared_ptr<portix::IHardwareDevice>& d) {
        Subscriber<portix::IIHardwareDevice::Read>::subscribe(d, portix::immediate_executor());
    }
    void listen_writes(const std::shared_ptr<portix::IHardwareDevice>& d) {
        Subscriber<portix::IIHardwareDevice::Write>::subscribe(d, portix::immediate_executor());
    }
    void listen_connects(const std::shared_ptr<portix::IHardwareDevice>& d) {
        Subscriber<portix::IIHardwareDevice::Connect>::subscribe(d, portix::immediate_executor());
    }
    void listen_fast(const std::shared_ptr<portix::IHardwareDevice>& d) {
        Subscriber<portix::IIHardwareDevice::FastDisconnect>::subscribe(
            d, portix::immediate_executor());
    }
    // Subscribes the four interfaces in turn on the same device.
    void listen_all(const std::shared_ptr<portix::IHardwareDevice>& d) {
        listen_reads(d);
        listen_writes(d);
        listen_connects(d);
        listen_fast(d);
    }
    // Only the read subscription is dropped; the others stay.
    void stop_reads(const std::shared_ptr<portix::IHardwareDevice>& d) {
        Subscriber<portix::IIHardwareDevice::Read>::unsubscribe(d);
    }

    // Returns a copy taken under the lock, so callers can keep it while more events arrive.
    std::vector<Event> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // Keeps only the report bytes of read events, in order.
    std::vector<Bytes> reads() const {
        std::vector<Bytes> out;
        for (const auto& e : events()) {
            if (e.what == "read") {
                out.push_back(e.report);
            }
        }
        return out;
    }
    // Lists every event's kind in order, which lets a test compare sequences without the payloads.
    std::vector<std::string> kinds() const {
        std::vector<std::string> out;
        for (const auto& e : events()) {
            out.push_back(e.what);
        }
        return out;
    }

    void onRead(std::vector<portix::Byte> report, unsigned os_error, unsigned length,
                portix::DeviceInterface channel) override {
        add({"read", std::move(report), os_error, length, channel, nullptr});
    }
    // A write outcome keeps the os error in value and the ErrorCode, cast to unsigned, in length;
    // the channel stays Primary.
    void onWrite(std::vector<portix::Byte> report, portix::ErrorCode code,
                 unsigned os_error) override {
        add({"write", std::move(report), os_error, static_cast<unsigned>(code), {}, nullptr});
    }
    // Stored like a write outcome, under kind traffic.
    void onTrafficRead(std::vector<portix::Byte> report, portix::ErrorCode code,
                       unsigned os_error) override {
        add({"traffic", std::move(report), os_error, static_cast<unsigned>(code), {}, nullptr});
    }
    // Keeps the device the notifier passes, so a test can check which device announced the change.
    void onConnect(std::shared_ptr<portix::IHardwareDevice> device) override {
        add({"connect", {}, 0, 0, {}, std::move(device)});
    }
    void onDisconnect(std::shared_ptr<portix::IHardwareDevice> device) override {
        add({"disconnect", {}, 0, 0, {}, std::move(device)});
    }
    // Access denied is stored under the kind denied.
    void onAccessDenied() override { add({"denied", {}, 0, 0, {}, nullptr}); }
    void onFastDisconnect() override { add({"fast", {}, 0, 0, {}, nullptr}); }

private:
    void add(Event e) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(e));
    }

    mutable std::mutex mutex_; // guards events_
    std::vector<Event> events_;
};

} // namespace ffbtest::transports
