// A scriptable portix::IHardwareDevice for the suites of the buses and layers
// that wrap hardware devices. Everything happens on the caller's thread:
// write_async records the frame and completes (or fails) at once, and the
// raise_* calls notify the device's producers right there, so the work of
// subscribers that chose the immediate executor is done when they return.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include "core/ErrorCode.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest {

class FakeHardwareDevice : public portix::IHardwareDevice,
                           public std::enable_shared_from_this<FakeHardwareDevice> {
public:
    struct Options {
        std::string id = "fake-device";
        // Empty: the id.
        std::string cache_id{};
        std::uint16_t product_id = 0x1A01;
        std::string name = "Fake Device";
        int connection_type = 0;
        int device_index = 0;
        unsigned report_kinds = 2;
        unsigned device_report_kinds = 2;
        unsigned max_report_length = 20;
        int protocol_family = 1;
        std::map<int, int> report_lengths{{1, 19}};
        std::weak_ptr<portix::IHardwareBus> bus{};
    };

    static std::shared_ptr<FakeHardwareDevice> create();
    static std::shared_ptr<FakeHardwareDevice> create(Options options);
    explicit FakeHardwareDevice(Options options) : options_(std::move(options)) {}

    // ---- portix::IIHardwareDevice ----
    bool is_connected() override { return connected_.load(); }
    bool open() override;
    void close() override { ++close_count_; }
    portix::future<void> write_async(std::vector<portix::Byte> report, bool blocking,
                                     portix::DeviceInterface channel) override;
    std::weak_ptr<portix::IHardwareBus> bus() override { return options_.bus; }
    std::string id() override { return options_.id; }
    std::uint16_t product_id() override { return options_.product_id; }
    std::string name() override { return options_.name; }
    portix::future<std::string> name_async() override;
    int connection_type() override { return options_.connection_type; }
    int device_index() override { return options_.device_index; }
    bool is_present() override { return present_.load(); }
    bool hardware_reset() override;
    std::string cache_id() override;
    unsigned report_kinds() override { return options_.report_kinds; }
    unsigned device_report_kinds() override { return options_.device_report_kinds; }
    unsigned max_report_length() override { return options_.max_report_length; }
    int protocol_family() override { return options_.protocol_family; }
    std::map<int, int> report_lengths() override { return options_.report_lengths; }

    // ---- settings ----
    void set_connected(bool connected) { connected_.store(connected); }
    void set_present(bool present) { present_.store(present); }
    void set_open_result(bool ok) { open_ok_.store(ok); }
    void set_hardware_reset_result(bool sent) { reset_result_.store(sent); }
    // The write with this number (counted from 0 over the device's life)
    // fails with `code`; the others succeed.
    void fail_write(std::size_t number, portix::ErrorCode code);

    // ---- events raised by hand, on the calling thread ----
    void raise_connect();
    void raise_disconnect();
    void raise_fast_disconnect();
    void raise_access_denied();
    void raise_read(Bytes report, unsigned os_error = 0, unsigned length = 0,
                    portix::DeviceInterface channel = portix::DeviceInterface::Primary);
    void raise_write(Bytes report, portix::ErrorCode code, unsigned os_error = 0);
    void raise_traffic_read(Bytes report, portix::ErrorCode code, unsigned os_error = 0);

    // ---- record ----
    struct Written {
        Bytes report;
        bool blocking = false;
        portix::DeviceInterface channel = portix::DeviceInterface::Primary;
    };
    std::vector<Written> written() const;
    std::vector<Bytes> written_reports() const;
    int open_count() const { return open_count_.load(); }
    int close_count() const { return close_count_.load(); }
    int hardware_reset_count() const { return reset_count_.load(); }
    unsigned read_subscribers() { return Producer<Read>::subscriber_count(); }
    unsigned connect_subscribers() { return Producer<Connect>::subscriber_count(); }
    unsigned write_subscribers() { return Producer<Write>::subscriber_count(); }
    unsigned fast_disconnect_subscribers() { return Producer<FastDisconnect>::subscriber_count(); }

private:
    const Options options_;
    std::atomic<bool> connected_{true};
    std::atomic<bool> present_{true};
    std::atomic<bool> open_ok_{true};
    std::atomic<bool> reset_result_{false};
    std::atomic<int> open_count_{0};
    std::atomic<int> close_count_{0};
    std::atomic<int> reset_count_{0};

    mutable std::mutex record_mutex_; // guards written_ and failures_
    std::vector<Written> written_;
    std::map<std::size_t, portix::ErrorCode> failures_;
};

} // namespace ffbtest
