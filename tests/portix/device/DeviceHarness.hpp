// A portix::Device over a SimulatedTransport in front of a SimulatedVxpDevice, with
// a FakeDeviceManager as its manager, and small helpers to wait for outcomes.
#pragma once

#include "tests/common/FutureCode.hpp"
#include "tests/sim/FakeDeviceManager.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include "core/ErrorCode.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/interprocess_mutex_platform.hpp"
#include "core/weak_executor.hpp"
#include "device/Device.hpp"
#include "device/DeviceRequest.hpp"
#include "features/framework/IFeature.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace portix {
// Failure messages name error codes and report kinds.
inline void PrintTo(ErrorCode code, std::ostream* os) {
    *os << error_code_name(code);
}
inline void PrintTo(IIDevice::ReportType type, std::ostream* os) {
    static constexpr const char* names[] = {"Other", "Response", "Unmatched", "Notification"};
    *os << names[type];
}
} // namespace portix

namespace ffbtest::device {

using ffbtest::Bytes;
using portix::ErrorCode;

using ffbtest::code_of;

// The code `f` completes with, or nothing when it has not completed within a
// generous bound: the device hangs.
template <class T>
std::optional<ErrorCode> settled(portix::future<T> f,
                                 std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    auto outcome = std::make_shared<std::promise<ErrorCode>>();
    auto result = outcome->get_future();
    f.via(portix::immediate_executor());
    f.then([outcome](portix::future<T> done) { outcome->set_value(code_of(std::move(done))); },
           "settled")
        .ignore();
    if (result.wait_for(bound) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// Polls `condition` until it holds or a generous bound passes.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds bound = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Records the sizes and kinds of the reports the device publishes, in order.
class ReportRecorder : public portix::Subscriber<portix::IIDevice::Report> {
public:
    struct Seen {
        std::size_t size;
        portix::IIDevice::ReportType type;
    };
    void onReport(const std::vector<portix::Byte>& report, unsigned, unsigned,
                  portix::IIDevice::ReportType type) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({report.size(), type});
    }
    std::vector<Seen> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::vector<portix::IIDevice::ReportType> types() const {
        std::vector<portix::IIDevice::ReportType> kinds;
        for (const auto& report : seen()) {
            kinds.push_back(report.type);
        }
        return kinds;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Seen> seen_;
};

// Records the device's connection events in order, as short texts.
class ConnectRecorder : public portix::Subscriber<portix::IIDevice::Connect> {
public:
    void onConnect(std::shared_ptr<portix::IDevice>, bool retained) override {
        add(retained ? "connect(retained)" : "connect(not retained)");
    }
    void onConnect(std::shared_ptr<portix::IDevice>) override { add("connect"); }
    void onDisconnect(std::shared_ptr<portix::IDevice>) override { add("disconnect"); }
    void onFirmwareChanged(std::shared_ptr<portix::IDevice>) override { add("firmware changed"); }
    void onUnresponsive(std::shared_ptr<portix::IDevice>) override { add("unresponsive"); }
    void onUnresponsiveTimeout(std::shared_ptr<portix::IDevice>) override {
        add("unresponsive timeout");
    }

    std::vector<std::string> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    bool has(const std::string& event) const {
        const auto all = events();
        return std::find(all.begin(), all.end(), event) != all.end();
    }

private:
    void add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Runs `action` on the write thread when a transmission of `frame` is first reported
// sent: after its admission, before it takes the request lock and opens its response
// window.
class OnCommandSent : public portix::Subscriber<portix::IIDevice::CommandMonitor> {
public:
    OnCommandSent(Bytes frame, std::function<void()> action)
        : frame_(std::move(frame)), action_(std::move(action)) {}
    void onCommandSent(std::vector<portix::Byte> request) override {
        if (request == frame_ && !acted_.exchange(true)) {
            action_();
        }
    }

private:
    const Bytes frame_;
    std::function<void()> action_;
    std::atomic<bool> acted_{false};
};

// Another program holding the cross-process lock of the harness's transport
// until it lets go (at the latest when destroyed, so that a failing test ends).
class OtherProgramsLock {
public:
    OtherProgramsLock()
        : handle_(portix::interprocess_mutex_platform::create(
              "norv.vxp://?/hid#vid_2e4b&pid_1a01#sim")) {
        held_ =
            handle_ != nullptr && portix::interprocess_mutex_platform::wait(handle_, 0) ==
                                      portix::interprocess_mutex_platform::wait_result::acquired;
    }
    OtherProgramsLock(const OtherProgramsLock&) = delete;
    OtherProgramsLock& operator=(const OtherProgramsLock&) = delete;
    ~OtherProgramsLock() { let_go(); }

    bool held() const { return held_; }
    // On the thread that made it: a Windows mutex belongs to its thread.
    void let_go() {
        if (handle_ == nullptr) {
            return;
        }
        if (held_) {
            portix::interprocess_mutex_platform::release(handle_);
        }
        portix::interprocess_mutex_platform::close(handle_);
        handle_ = nullptr;
    }

private:
    void* handle_;
    bool held_ = false;
};

class DeviceHarness : public ::testing::Test {
protected:
    static constexpr int kSoftwareId = 12;

    // Ready once a transmission of `frame` is reported sent: on the write thread,
    // past its admission, just before it waits for the cross-process lock.
    std::shared_future<void> reported_sent(const Bytes& frame) {
        auto sent = std::make_shared<std::promise<void>>();
        auto monitor = std::make_shared<OnCommandSent>(frame, [sent] { sent->set_value(); });
        monitor->subscribe(
            std::shared_ptr<portix::Producer<portix::IIDevice::CommandMonitor>>(device),
            portix::weak_executor(portix::immediate_executor(), monitor));
        monitors_.push_back(monitor);
        return sent->get_future().share();
    }

    void start(ffbtest::SimulatedTransport::Options options = {}) {
        host->set_software_id(kSoftwareId);
        transport = ffbtest::SimulatedTransport::create(peer, options);
        device = portix::Device::create(host, transport, false);
        device->init(nullptr);
        device->set_response_timeout(150);
    }

    void TearDown() override {
        if (device) {
            device->close();
        }
        device.reset();
        host->sync();
    }

    // A request of the root's function 1 (protocol version / ping) with a marker byte.
    Bytes root_request(std::uint8_t marker) const {
        return ffbtest::frames::make_request(0, 1, kSoftwareId, {0, 0, marker});
    }

    portix::future<std::vector<portix::Byte>> submit(const Bytes& frame, int cache_mode = 0,
                                                     unsigned options = 0,
                                                     portix::RequestCheck check = {},
                                                     int priority = 0) {
        return device->request_async(frame, cache_mode, {}, std::move(check), priority, options);
    }

    std::shared_ptr<ffbtest::SimulatedVxpDevice> peer =
        std::make_shared<ffbtest::SimulatedVxpDevice>();
    std::shared_ptr<ffbtest::FakeDeviceManager> host =
        std::make_shared<ffbtest::FakeDeviceManager>();
    std::shared_ptr<ffbtest::SimulatedTransport> transport;
    std::shared_ptr<portix::Device> device;

private:
    std::vector<std::shared_ptr<OnCommandSent>> monitors_;
};

} // namespace ffbtest::device
