#pragma once

#include "Windows/hid/CooldownAllocator.hpp"
#include "Windows/hid/IWin32System.hpp"
#include "Windows/hid/WriteErrorReporter.hpp"
#include "core/ErrorStatus.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/ArbalestDeviceEntry.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace portix {

class Win32Bus;

// One HID top-level collection found by the Windows HID bus: opened with
// overlapped I/O, validated against the maker's usages, described by report
// kinds and lengths, read on a thread of its own and written with a wait,
// a time-out and cancellation.
class Win32Device : public IHardwareDevice, public std::enable_shared_from_this<Win32Device> {
public:
    // Report-kind bits.
    static constexpr unsigned kKindShort = 1;
    static constexpr unsigned kKindLong = 2;
    static constexpr unsigned kKindThird = 4;
    static constexpr unsigned kKindInterface2 = 8;
    static constexpr unsigned kKindInterface3 = 16;

    Win32Device(std::shared_ptr<Win32Bus> bus, std::shared_ptr<IWin32System> system,
                std::string path, DEVINST node, int connection_type);
    ~Win32Device() override;

    // ---- IIHardwareDevice ----
    bool is_connected() override;
    bool open() override;
    void close() override;
    future<void> write_async(std::vector<Byte> report, bool blocking,
                             DeviceInterface channel) override;
    std::weak_ptr<IHardwareBus> bus() override;
    std::string id() override { return path_; }
    std::uint16_t product_id() override;
    std::string name() override { return name_; }
    future<std::string> name_async() override;
    int connection_type() override { return connection_type_; }
    int device_index() override { return 0; }
    bool is_present() override;
    bool hardware_reset() override;
    std::string cache_id() override;
    unsigned report_kinds() override;
    unsigned device_report_kinds() override;
    unsigned max_report_length() override { return output_length_; }
    int protocol_family() override { return static_cast<int>(protocol_family_); }
    std::map<int, int> report_lengths() override;

    // How long a write may stay pending (10 s unless a test shortens it).
    void set_write_wait_ms(std::uint32_t ms) { write_wait_ms_ = ms; }
    // How long the vendor probe waits for its answer (2 s unless a test shortens it).
    void set_probe_wait_ms(std::uint32_t ms) { probe_wait_ms_ = ms; }
    // The cancel-time-out report goes out at most once a day in the whole
    // process; this starts that day afresh (for tests that each expect one).
    static void forget_cancel_timeout_report();

protected:
    void on_subscribe(IIHardwareDevice::Read* subscriber) override;
    void on_subscribe(IIHardwareDevice::Write* subscriber) override;
    void on_unsubscribe(IIHardwareDevice::Write* subscriber) override;
    void on_subscribe(IIHardwareDevice::Connect* subscriber) override;

private:
    // What the read thread uses. The thread owns a share, so a close from
    // the thread itself (an event handler) or the release of the device on
    // it never frees what the loop still touches.
    struct ReadContext;
    struct WriteInFlight;

    // Listens to the device's own reads while the vendor probe waits.
    class ProbeReader : public IIHardwareDevice::Read {
    public:
        explicit ProbeReader(Win32Device& device) : device_(device) {}
        void onRead(std::vector<Byte> report, unsigned, unsigned, DeviceInterface) override;

    private:
        Win32Device& device_;
    };

    bool vendor_probe();

    // The 14-byte feature-report register exchange of collections whose
    // entry carries connection state. `value` is written (set) or read (query).
    bool register_exchange(std::uint8_t unit, std::uint8_t operation, std::uint32_t address,
                           std::uint32_t& value);
    bool query_register(std::uint8_t unit, std::uint32_t address, std::uint32_t& value);
    bool set_register(std::uint8_t unit, std::uint32_t address, std::uint32_t value);
    void enable_connection_notices();
    bool is_flag_collection(std::uint16_t page, std::uint16_t usage) const;
    void connection_notice(const std::vector<Byte>& report);
    bool probe_collection();
    void correct_bluetooth_le_ids();
    bool classify(const ArbalestDeviceEntry* entry);
    void register_report(int report_id, int bits);
    void fail_open(ErrorCode code, const char* detail, std::uint32_t sys);
    void start_read_thread();
    static void read_loop(std::weak_ptr<Win32Device> device, std::shared_ptr<ReadContext> context);
    // Raises the events of one read; false when reading is to end.
    bool deliver_read(std::vector<Byte> buffer, DWORD error, ReadContext& context);
    // The read loop stops on a failed read: a probe waiting for its answer
    // waits no longer.
    void end_probe_wait();
    future<void> refuse();
    future<void> raw_write(std::shared_ptr<std::vector<Byte>> report, DeviceInterface channel);
    ErrorStatus complete_write(const std::shared_ptr<WriteInFlight>& write);
    // The cancellation step that follows every completion (it may run after
    // the device is gone): throws the write's failure.
    static void settle_write(WriteInFlight& write, const ErrorStatus& status,
                             std::exception_ptr failure);
    static void keep_until_finished(const WriteInFlight& write);
    void raise_write(const std::vector<Byte>& report, ErrorCode code, std::uint32_t error);
    void send_report_once(int key, int severity, int category, std::string text, bool flagged);
    std::string pid_text() const;

    std::atomic<bool> read_wanted_{false};
    std::atomic<bool> open_{false};
    std::string sibling_id_;
    std::string name_;
    const int connection_type_;
    const std::weak_ptr<Win32Bus> bus_;
    const std::shared_ptr<IWin32System> system_;
    const std::string path_;
    std::uint32_t write_wait_ms_ = 10000;
    std::uint32_t probe_wait_ms_ = 2000;
    // Guards vendor_id_, product_id_ and reading_ended_ while the probe waits.
    std::mutex probe_mutex_;
    std::condition_variable probe_condition_;
    // The read loop stopped on a failed read (unplugged, or the bus closed
    // the handle) since the read thread last started: no answer can come.
    bool reading_ended_ = false;
    ProbeReader probe_reader_{*this};
    std::uint16_t vendor_id_ = 0;
    std::uint16_t product_id_ = 0;
    std::uint16_t version_ = 0;
    std::uint16_t input_length_ = 0;
    std::uint16_t output_length_ = 0;
    std::uint16_t usage_ = 0;
    std::uint16_t usage_page_ = 0;
    std::uint16_t feature_length_ = 0;
    std::atomic<bool> notices_enabled_{false};
    std::map<int, int> output_report_bits_;
    std::map<int, int> feature_report_bits_;
    bool probed_ = false;
    std::uint32_t protocol_family_ = 1;
    // Held only while the handles are set or taken out, never across I/O or
    // a join: close() runs from the read thread and the bus's window thread.
    std::mutex handles_mutex_; // guards the handles and the write queue changing hands
    HANDLE file_ = INVALID_HANDLE_VALUE;
    HDEVNOTIFY notification_ = nullptr;
    HANDLE open_marker_ = nullptr;

    mutable std::mutex read_mutex_; // guards read_context_ and read_thread_
    std::shared_ptr<ReadContext> read_context_;
    std::thread read_thread_;

    std::atomic<bool> destroying_{false};
    std::atomic<bool> removed_{false};
    ::portix::job_queue write_queue_;
    std::mutex reported_mutex_; // guards reported_keys_
    std::set<int> reported_keys_;
    ArbalestDeviceEntry entry_{};
    std::atomic<int> device_interface_{1};
    std::map<int, int> longest_report_;
    std::atomic<bool> write_subscribed_{false};
    bool responder_enabled_ = false;
    bool presence_poke_pending_ = false;
    std::unique_ptr<WriteErrorReporter> error_reporter_;
    // The OVERLAPPEDs of writes, resting after use (see CooldownAllocatorSharedState).
    CooldownAllocator<OVERLAPPED> overlapped_allocator_;
};

} // namespace portix
