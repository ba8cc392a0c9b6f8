// A portix::IHardwareDevice in front of a SimulatedVxpDevice. Frames written with
// write_async go to the simulated peer on the transport's own thread, which then
// completes the write and delivers the peer's replies (and its unsolicited reports)
// through the Read event - never from inside write_async, like a real device's read
// thread. Connected, present and open results, report lengths and protocol family
// are settable; write failures and reply delays can be injected; connect, disconnect
// and fast-disconnect events are raised by hand.
//
// Every piece of work on the transport thread holds the transport, so the last
// reference may go away on that thread (a device released in a read handler).
#pragma once

#include "tests/sim/SimTypes.hpp"

#include "core/ErrorCode.hpp"
#include "core/promise.hpp"
#include "core/slim_mutex.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

class SimulatedTransport : public portix::IHardwareDevice,
                           public std::enable_shared_from_this<SimulatedTransport> {
public:
    struct Options {
        std::string id = "\\\\?\\hid#vid_2e4b&pid_1a01#sim";
        std::uint16_t product_id = 0x1A01;
        std::string name = "Simulated Wheel";
        int connection_type = 0;
        int device_index = 0;
        int protocol_family = 1;
        // Channel -> longest payload; channel 1 carries VXP frames.
        std::map<int, int> report_lengths{{1, 20}};
        // The bus the device sits on (a receiver for connection type 1); none by default.
        std::weak_ptr<portix::IHardwareBus> bus;
        // How long one frame takes on the bus (about 1 ms for a USB full-speed device):
        // a write completes and reaches the peer this much later, and each reply
        // arrives this much after that. Zero: at once, as before.
        std::chrono::microseconds frame_latency{0};
    };

    static std::shared_ptr<SimulatedTransport> create(std::shared_ptr<SimulatedVxpDevice> peer,
                                                      Options options);
    SimulatedTransport(std::shared_ptr<SimulatedVxpDevice> peer, Options options);
    ~SimulatedTransport() override;

    // ---- portix::IIHardwareDevice ----
    bool is_connected() override { return connected_.load(); }
    bool open() override;
    void close() override { ++close_count_; }
    portix::future<void> write_async(std::vector<portix::Byte> report, bool blocking,
                                     portix::DeviceInterface channel) override;
    std::weak_ptr<portix::IHardwareBus> bus() override { return bus_; }
    std::string id() override { return options_.id; }
    std::uint16_t product_id() override { return options_.product_id; }
    std::string name() override { return options_.name; }
    portix::future<std::string> name_async() override;
    int connection_type() override { return options_.connection_type; }
    int device_index() override { return options_.device_index; }
    bool is_present() override { return present_.load(); }
    bool hardware_reset() override;
    int protocol_family() override { return options_.protocol_family; }
    std::map<int, int> report_lengths() override;

    // ---- settings ----
    void set_connected(bool connected) { connected_.store(connected); }
    void set_present(bool present) { present_.store(present); }
    void set_open_result(bool ok) { open_ok_.store(ok); }
    void set_report_lengths(std::map<int, int> lengths);
    void set_hardware_reset_result(bool sent) { hardware_reset_result_.store(sent); }
    void set_bus(std::weak_ptr<portix::IHardwareBus> bus) { bus_ = std::move(bus); }
    // The next `times` writes fail with `code` (and `os_error`) instead of reaching the peer.
    void inject_write_failure(portix::ErrorCode code, int times = 1, unsigned os_error = 0);
    // Every reply of the peer is delivered this much later (on top of its own delays).
    void set_reply_delay(std::chrono::milliseconds delay);
    // Called on the transport thread with each frame that reaches the peer; the reports
    // it returns are delivered before the peer's replies.
    void set_before_reply(std::function<std::vector<Bytes>(const Bytes& frame)> hook);
    // Frames are accepted (the write completes) but never reach the peer.
    void set_swallow_frames(bool swallow) { swallow_.store(swallow); }

    // ---- events raised by hand ----
    void raise_connect();
    void raise_disconnect();
    void raise_fast_disconnect();
    // An input report from the transport thread, as if the device had sent it.
    void send_report(Bytes report,
                     portix::DeviceInterface channel = portix::DeviceInterface::Primary);

    // ---- record ----
    std::vector<Bytes> written() const;
    // Forgets the frames written so far (a long-lived transport, e.g. a fuzz target's).
    void clear_written();
    int open_count() const { return open_count_.load(); }
    int close_count() const { return close_count_.load(); }
    int hardware_reset_count() const { return hardware_reset_count_.load(); }
    // Waits until the transport thread has nothing left to do before `deadline` passes.
    bool wait_idle(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct Work {
        std::chrono::steady_clock::time_point due;
        std::uint64_t order;
        std::function<void()> run;
    };
    // What the transport thread uses besides the transport; it outlives the
    // transport when the transport is released on its own thread.
    struct Core {
        portix::slim_mutex mutex; // guards the fields below
        portix::slim_condition_variable condition;
        std::vector<Work> work;
        std::uint64_t next_order = 0;
        bool busy = false;
        bool stop = false;
    };

    // Runs `run` on the transport thread after `delay`, while the transport lives.
    void schedule(std::chrono::steady_clock::duration delay,
                  std::function<void(SimulatedTransport&)> run);
    static void thread_main(std::shared_ptr<Core> core);
    struct WriteFault {
        portix::ErrorCode code;
        unsigned os_error;
        int remaining;
    };

    void run_write(const std::shared_ptr<portix::promise<void>>& done, const Bytes& report,
                   portix::DeviceInterface channel, const std::optional<WriteFault>& fault);
    void deliver(Bytes report, portix::DeviceInterface channel);
    void drain_unsolicited();

    std::shared_ptr<SimulatedVxpDevice> peer_;
    Options options_;
    std::weak_ptr<portix::IHardwareBus> bus_;
    std::atomic<bool> connected_{true};
    std::atomic<bool> present_{true};
    std::atomic<bool> open_ok_{true};
    std::atomic<bool> hardware_reset_result_{false};
    std::atomic<bool> swallow_{false};
    std::atomic<int> open_count_{0};
    std::atomic<int> close_count_{0};
    std::atomic<int> hardware_reset_count_{0};

    std::shared_ptr<Core> core_ = std::make_shared<Core>();
    mutable std::mutex state_mutex_; // guards everything below
    std::map<int, int> report_lengths_;
    std::deque<WriteFault> write_faults_;
    std::chrono::milliseconds reply_delay_{0};
    std::function<std::vector<Bytes>(const Bytes&)> before_reply_;
    std::vector<Bytes> written_;
    std::thread thread_;
};

} // namespace ffbtest
