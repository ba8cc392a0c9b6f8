#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "core/ErrorStatus.hpp"
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/executor.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/interprocess_mutex.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/DeviceInterface.hpp"
#include "device/FeatureTable.hpp"
#include "device/IDevice.hpp"
#include "device/IDeviceHost.hpp"
#include "device/IHardwareBus.hpp"
#include "device/IHardwareDevice.hpp"
#include "device/ITimer.hpp"
#include "device/PairingRecords.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

namespace portix {

class DeviceRequest;
class Feature;

// The protocol-level device above one transport device: probes its protocols,
// discovers its features, claims it with a configuration cookie, writes
// requests through its own write thread with retries, detects unresponsive
// devices, routes reports and keeps a response cache file.
class Device : public IDevice,
               public Subscriber<IIHardwareDevice::Read>,
               public Subscriber<IIHardwareDevice::Write>,
               public Subscriber<IIHardwareDevice::Connect>,
               public Subscriber<IIHardwareDevice::FastDisconnect>,
               public Subscriber<IIDeviceHost::ActiveChanged>,
               public Subscriber<IITimer::TimerEvent>,
               public Subscriber<IIHardwareBus::PlugUnplug>,
               public std::enable_shared_from_this<Device> {
    struct Private {};

public:
    // Timer ids.
    static constexpr int kDeactivationTimer = 0;
    static constexpr int kCacheWriteTimer = 1;
    static constexpr int kQuietCheckTimer = 2;
    static constexpr int kUnresponsiveTimer = 3;

    // The receiver model that buffers responses of the devices behind it.
    static constexpr std::uint16_t kBufferingReceiverProductId = 0xAB10;

    static std::shared_ptr<Device> create(std::shared_ptr<IDeviceHost> host,
                                          std::shared_ptr<IHardwareDevice> transport,
                                          bool omitted_from_whitelist);

    Device(Private, std::shared_ptr<IDeviceHost> host, std::shared_ptr<IHardwareDevice> transport,
           bool omitted_from_whitelist);
    ~Device() override;

    // ---- IIDevice ----
    void init(std::shared_ptr<IDeviceManager> manager) override;
    void close() override;
    bool connected() override;
    future<bool> connected_async() override;
    bool is_unresponsive() override { return unresponsive_.load(); }
    std::uint64_t transport_reserved() override;
    void set_retry_policy(int max_retries, int unresponsive_threshold,
                          unsigned interval_cap_s) override;
    void set_response_timeout(int ms) override { response_timeout_ms_.store(ms); }
    bool is_closed() override { return closed_.load(); }
    int connection_type() override { return connection_type_; }
    int connection_kind() override { return connection_type_; }
    int device_index() override { return device_index_; }
    std::shared_ptr<IReceiver> receiver() override;
    future<std::shared_ptr<IReceiver>> receiver_async() override;
    std::string hardware_id() override { return hardware_id_; }
    std::vector<std::string> paths() override;
    future<std::vector<std::string>> paths_async() override;
    int product_id() override { return product_id_; }
    std::string name() override;
    future<std::string> name_async() override;
    int software_id() override { return software_id_.load(); }
    unsigned activity() override;
    future<unsigned> activity_async() override;
    bool set_configured(std::shared_ptr<IFeature> feature) override;
    future<void> set_configured_async(std::shared_ptr<IFeature> feature) override;
    bool has_configuration() override;
    bool device_shutdown() override;
    future<void> device_shutdown_async() override;
    bool forget(const char* what) override;
    future<void> forget_async(const char* what) override;
    std::weak_ptr<IDeviceManager> manager() override { return manager_; }
    future<std::shared_ptr<IFeature>> feature_by_id_async(unsigned feature_id, int kind) override;
    future<std::shared_ptr<IFeature>> feature_by_index_async(unsigned feature_index,
                                                             int kind) override;
    future<std::shared_ptr<IFeature>> feature_by_type_async(const std::type_info& type,
                                                            int kind) override;
    future<unsigned> feature_count_async(int kind) override;
    std::shared_ptr<IFeature> feature_by_id(unsigned feature_id, int kind) override;
    std::shared_ptr<IFeature> feature_by_index(unsigned feature_index, int kind) override;
    unsigned feature_count(int kind) override;
    std::vector<std::shared_ptr<IFeature>> features() override;
    future<std::vector<std::shared_ptr<IFeature>>> features_async() override;
    std::vector<std::shared_ptr<IFeature>> known_features() override;
    future<std::vector<Byte>> request_async(const std::vector<Byte>& request, int cache_mode,
                                            std::vector<std::uint32_t> match_positions,
                                            RequestCheck check, int priority,
                                            unsigned options) override;
    future<void> send_async(const std::vector<Byte>& frame) override;
    future<void> send_monitored_async(std::vector<Byte> frame, bool initialise_first) override;
    bool request(const std::vector<Byte>& request, std::vector<Byte>& response, int cache_mode,
                 std::vector<std::uint32_t> match_positions) override;
    void cancel_pending() override;
    void* handle() override;
    future<void*> handle_async() override;
    void recheck_connection() override;
    future<void> examine_configuration_async() override;
    future<BleArcPairing::Info> ble_arc_pairing_info_async() override;
    future<PairingInfo> pairing_info_async() override;
    bool is_receiver() override { return false; }
    bool has_receiver() override { return receiver() != nullptr; }
    bool is_receiver_kind0() override { return false; }
    bool behind_receiver_kind0() override { return false; }
    bool is_receiver_kind1() override { return false; }
    bool behind_receiver_kind1() override { return false; }
    bool is_receiver_kind2() override { return false; }
    bool behind_receiver_kind2() override { return false; }
    int protocol() override { return feature_table_.protocol(); }
    std::shared_ptr<IAccessoryBus> become_accessory_bus() override;
    void remove_accessory_bus() override;
    std::shared_ptr<IAccessoryBus> accessory_bus() override { return accessory_bus_; }
    std::shared_ptr<IReceiver> as_receiver() override { return nullptr; }
    void set_delay_connect(int, bool) override {}
    bool delay_connect(int) override { return false; }
    int parameter_capacity(int report_kind) override;

    // a + rand() % (b - a + 1).
    virtual int random_between(int a, int b);

    // ---- device operations outside the interface ----
    void set_persist(std::string directory);
    std::string cache_file_name() const;
    std::string cache_file_short_name() const;
    void read_cache_file();
    void write_cache_file();
    void add_companion_device(std::shared_ptr<IDevice> other);
    int report_kind_protocol(int report_kind);
    FeatureTable& feature_table() { return feature_table_; }
    // The firmware information string the response cache is bound to.
    std::string firmware_string();

    // The typed lookup: the device's feature of interface T over `kind`.
    template <class T>
    future<std::shared_ptr<T>> feature_async(int kind);

    // ---- transport events ----
    void onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                DeviceInterface channel) override;
    void onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) override;
    void onConnect(std::shared_ptr<IHardwareDevice> device) override;
    void onDisconnect(std::shared_ptr<IHardwareDevice> device) override;
    void onAccessDenied() override;
    void onAccessRestored() override;
    void onFastDisconnect() override;
    void onActiveChanged(bool active) override;
    void onTimerEvent(int id) override;
    void onPowerChange(bool suspending) override;

protected:
    // Producer hooks.
    void on_subscribe(IIDevice::WriteReport* subscriber) override;
    void on_unsubscribe(IIDevice::WriteReport* subscriber) override;
    void on_subscribe(IIDevice::CommandMonitor* subscriber) override;
    void on_subscribe(IIDevice::Connect* subscriber) override;

private:
    // What the write thread shares with the device. The thread owns a share,
    // so it never touches freed memory even when the device is released on it.
    struct RequestChannel {
        struct Queued {
            std::shared_ptr<DeviceRequest> request;
            int priority;
        };
        std::mutex queue_mutex;
        std::condition_variable queue_condition;
        std::list<Queued> normal;
        std::list<std::shared_ptr<DeviceRequest>> superseded;
        bool stop = false;

        std::mutex write_mutex;
        std::condition_variable write_done_condition;
        std::condition_variable back_off_condition;
        bool write_stop = false;
    };

    // One outstanding frame write and the flag its completion sets.
    struct WriteWait {
        bool done = false;
        bool failed = false;
        ErrorStatus status;
    };

    enum class RequestClass { Normal = 0, Vlp = 1 };

    // ---- lifecycle (Device.cpp) ----
    bool initDevice();
    void shutdown_features();
    executor device_executor() const;
    // One protocol kind's feature count, through that kind's feature-set feature.
    template <class FeatureSet, class Save>
    future<unsigned> count_with_feature_set(int kind, Save save, const char* name);
    executor device_immediate_executor() const;
    std::shared_ptr<IHardwareDevice> transport() const { return transport_; }
    void subscribe_reports();

    // ---- request path (DeviceRequests.cpp) ----
    static void write_thread_main(std::shared_ptr<RequestChannel> channel,
                                  std::weak_ptr<Device> device, std::string thread_name);
    void process_request(const std::shared_ptr<DeviceRequest>& request);
    void finish_request(const std::shared_ptr<DeviceRequest>& request);
    void transmit(const std::shared_ptr<DeviceRequest>& request);
    future<void> write_on_jobqueue(std::vector<Byte> frame, bool initialise_first, int report_type);
    future<void> write_frame(std::vector<Byte> frame, bool initialise_first, int report_type);
    bool write_complete(future<void> write);
    bool drain_writes(const std::shared_ptr<DeviceRequest>& request,
                      std::unique_lock<std::mutex>& lock, std::size_t n);
    future<void> fail_write(ErrorCode code);
    void report_command_sent(const std::vector<Byte>& request);
    void report_command_failed(unsigned code, unsigned system_error);
    void report_command_failed_from_last_error();
    void cache_lookup_key(std::vector<Byte>& bytes) const;
    bool cache_lookup(const std::shared_ptr<DeviceRequest>& request);
    void cache_store(const std::shared_ptr<DeviceRequest>& request);

    // ---- retries (DeviceRetries.cpp) ----
    void attempt_loop(const std::shared_ptr<DeviceRequest>& request);
    static bool is_retryable(ErrorCode code);
    int choose_software_id();
    bool check_firmware_unchanged();
    std::string read_firmware_text();
    std::string find_firmware_text(int index, int version, bool fallback);
    std::string read_firmware_entity(int index, int entity, bool active_only, bool with_unit_id,
                                     std::uint32_t unit_id);
    std::shared_ptr<DeviceRequest> direct_request(std::vector<Byte> bytes);
    void hardware_reset_on_jobqueue();
    void close_handles_and_wait();
    void send_sentry(int severity, int category, const std::string& text, bool flagged);
    std::string firmware_suffix();
    int back_off_ms(int attempt);

    // ---- routing and connection (DeviceRouting.cpp) ----
    IIDevice::ReportType route(std::vector<Byte>& report, unsigned os_error,
                               DeviceInterface channel);
    void connect_handler();
    void disconnect_handler();
    void fast_disconnect_handler();
    void wireless_status_handler(bool b0, bool b1, bool b2);
    void quiet_check();
    void republish_connect(const std::shared_ptr<Device>& self);
    void publish_connect(bool settings_retained_known, bool settings_retained);
    void arm_firmware_check() { firmware_check_armed_.store(true); }

    // ---- discovery (DeviceDiscovery.cpp) ----
    future<void> probe_protocols(int kind);
    future<void> probe_protocol(int kind);
    future<void> load_fwinfo_and_1d4b();
    future<std::shared_ptr<IFeature>> load_feature_by_id(unsigned id, int cache_mode, int kind);
    future<std::shared_ptr<IFeature>> load_feature_by_index(unsigned index, int kind);

    // ---- configuration (DeviceConfiguration.cpp) ----
    void invalidate_configuration();
    void deactivate();

    // ---- forgetting (DeviceQueries.cpp) ----
    void full_forget();
    void forget_cache();

    // References.
    std::weak_ptr<IDeviceManager> manager_;
    std::shared_ptr<IDeviceHost> host_;
    std::shared_ptr<IHardwareDevice> transport_;
    FeatureTable feature_table_;
    std::vector<std::weak_ptr<IDevice>> companions_;
    std::shared_ptr<IAccessoryBus> accessory_bus_;

    // Identity copied from the transport.
    int connection_type_;
    int device_index_;
    std::string hardware_id_;
    int product_id_;
    int protocol_family_;
    std::atomic<int> software_id_;

    // Options read at construction.
    bool cache_name_compatibility_;
    bool configuration_handling_;
    unsigned fragment_window_;
    bool late_response_tracking_ = false;
    bool omitted_from_whitelist_;

    // State flags; the plain ones are touched only by jobs on the device executor.
    std::atomic<bool> set_up_{false};
    std::atomic<bool> reports_subscribed_{false};
    bool connected_ = false;
    int published_state_ = 0;
    std::atomic<bool> closed_{false};
    std::atomic<bool> transport_down_{false};
    std::atomic<bool> active_{true};
    std::atomic<bool> unresponsive_{false};
    std::atomic<bool> suspended_{false};
    std::atomic<bool> shutting_down_{false};
    std::atomic<bool> features_shut_down_{false};
    std::atomic<bool> usb_tracking_{false};
    std::atomic<bool> usb_connected_{false};
    bool settings_check_running_ = false;

    // Retry policy.
    std::atomic<int> max_retries_{9};
    std::atomic<int> unresponsive_threshold_{2};
    int hardware_reset_threshold_ = 0;
    std::atomic<unsigned> recheck_interval_s_{60};
    std::atomic<unsigned> initial_interval_s_{60};
    std::atomic<unsigned> interval_cap_s_{3600};
    std::atomic<int> response_timeout_ms_{3000};

    // Request path.
    std::shared_ptr<RequestChannel> channel_;
    std::thread write_thread_;
    std::mutex request_mutex_;
    std::condition_variable response_condition_;
    std::shared_ptr<DeviceRequest> pending_;
    std::shared_ptr<DeviceRequest> last_sent_;
    bool response_window_open_ = false;
    std::atomic<bool> cancelled_{false};
    std::list<future<void>> outstanding_writes_;
    std::atomic<bool> transport_recheck_{false};
    std::unique_ptr<interprocess_mutex> interprocess_lock_;
    std::atomic<bool> command_monitoring_{false};
    std::mutex write_report_mutex_;
    unsigned write_report_subscribers_ = 0;

    // Retries.
    std::atomic<bool> no_report_since_attempt_{false};
    std::array<std::atomic<bool>, 2> ping_before_next_attempt_{};
    std::array<std::atomic<bool>, 2> back_off_before_next_attempt_{};
    std::atomic<bool> firmware_check_armed_{false};
    std::atomic<bool> request_failed_{false};
    std::atomic<bool> software_id_conflict_{false};
    std::mutex usage_mutex_;
    std::array<std::uint32_t, 16> usage_stamps_{};
    std::uint32_t usage_counter_ = 0;
    std::atomic<bool> late_response_seen_{false};
    std::atomic<bool> buffered_response_mode_{false};

    // Firmware information and the response cache.
    std::mutex device_info_mutex_;
    std::string firmware_string_;
    int fwinfo_index_ = 0;
    int fwinfo_version_ = 0;
    int fwinfo_entity_ = 0;
    mutable std::mutex cache_mutex_;
    std::map<std::vector<Byte>, std::vector<Byte>> cache_;
    std::atomic<bool> cache_dirty_{false};
    std::string persist_directory_; // under cache_mutex_

    // Name.
    std::mutex name_mutex_;
    std::string name_;
    bool name_cached_ = false;

    // Discovery.
    shared_future<void> probe_in_progress_;
    bool reload_fwinfo_and_1d4b_ = false;
    std::mutex report_kind_mutex_;
    std::map<int, int> report_kind_protocol_;
    std::map<int, int> report_kind_capacity_;

    // Configuration.
    std::mutex configuration_mutex_;
    std::vector<std::shared_ptr<IFeature>> configured_features_;
    std::uint16_t own_cookie_ = 0;
    std::uint16_t device_cookie_ = 0;
    bool cookie_unverified_ = false;
    bool sp_bit_set_ = false;

    // Connection handling.
    std::mutex report_time_mutex_;
    std::int64_t last_report_ns_ = 0;

    // Timers.
    std::array<std::shared_ptr<ITimer>, 4> timers_;

    // Executors.
    weak_executor_from_this<Device> device_executor_;
    weak_executor_from_this<Device> immediate_;
};

template <class T>
future<std::shared_ptr<T>> Device::feature_async(int kind) {
    auto found = feature_by_type_async(typeid(T), kind);
    found.via(immediate_executor());
    return found.then(
        [](future<std::shared_ptr<IFeature>> f) -> std::shared_ptr<T> {
            auto feature = std::dynamic_pointer_cast<T>(f.get());
            if (!feature) {
                throw PortixExceptionFailure("cannot cast feature to proper type");
            }
            return feature;
        },
        "cast feature-by-id to specific feature class");
}

} // namespace portix
