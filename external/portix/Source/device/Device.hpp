#pragma once

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "core/ErrorStatus.hpp"
#include "core/Producer.hpp"
#include "core/Subscriber.hpp"
#include "core/executor.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/weak_executor_from_this.hpp"
#include "device/ConfigurationCookie.hpp"
#include "device/ConnectionState.hpp"
#include "device/DelayConnect.hpp"
#include "device/FeatureTable.hpp"
#include "device/FirmwareRecord.hpp"
#include "device/IRequestTransmitterHost.hpp"
#include "device/ReportKinds.hpp"
#include "device/RequestChannel.hpp"
#include "device/RequestTransmitter.hpp"
#include "device/ResponseCache.hpp"
#include "device/RetryPolicy.hpp"
#include "device/SoftwareId.hpp"
#include "device/WriteThread.hpp"
#include "device/interfaces/DeviceInterface.hpp"
#include "device/interfaces/IDevice.hpp"
#include "device/interfaces/IDeviceHost.hpp"
#include "device/interfaces/IHardwareBus.hpp"
#include "device/interfaces/IHardwareDevice.hpp"
#include "device/interfaces/ITimer.hpp"
#include "device/interfaces/PairingRecords.hpp"
#include "features/device_info/interfaces/IFeature0020ConfigChange.hpp"
#include "features/discovery/interfaces/IFeature0003FirmwareInfo.hpp"
#include "features/power_lighting/interfaces/IFeature1D4BWirelessStatus.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>
#include <vector>

namespace portix {

class DeviceRequest;
class Feature;

// The protocol-level device above one transport device: probes its protocols,
// discovers its features, claims it with a configuration cookie, writes
// requests through its own write thread with retries, detects unresponsive
// devices, routes reports and keeps a response cache file. Its parts, each
// owning its state and its lock, come first among its members; the Device*.cpp
// files, one per responsibility, run the sequences that use them.
class Device : public IDevice,
               public Subscriber<IIHardwareDevice::Read>,
               public Subscriber<IIHardwareDevice::Write>,
               public Subscriber<IIHardwareDevice::Connect>,
               public Subscriber<IIHardwareDevice::FastDisconnect>,
               public Subscriber<IIDeviceHost::ActiveChanged>,
               public Subscriber<IITimer::TimerEvent>,
               public Subscriber<IIHardwareBus::PlugUnplug>,
               public Subscriber<IIFeature1D4BWirelessStatus::Report>,
               private IRequestTransmitterHost,
               public std::enable_shared_from_this<Device> {
protected:
    // Lets a derived device (the receiver bus) use the constructor.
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
    void set_response_timeout(int ms) override { transmitter_.set_response_timeout(ms); }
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
    int software_id() override { return software_id_.current(); }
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
    bool is_receiver() override;
    bool has_receiver() override { return receiver() != nullptr; }
    bool is_receiver_kind0() override { return is_receiver_of_kind(0); }
    bool behind_receiver_kind0() override { return behind_receiver_of_kind(0); }
    bool is_receiver_kind1() override { return is_receiver_of_kind(1); }
    bool behind_receiver_kind1() override { return behind_receiver_of_kind(1); }
    bool is_receiver_kind2() override { return is_receiver_of_kind(2); }
    bool behind_receiver_kind2() override { return behind_receiver_of_kind(2); }
    int protocol() override { return feature_table_.protocol(); }
    std::shared_ptr<IAccessoryBus> become_accessory_bus() override;
    void remove_accessory_bus() override;
    std::shared_ptr<IAccessoryBus> accessory_bus() override;
    std::shared_ptr<IReceiver> as_receiver() override;
    // Option 0: hold a connect back until the transport has been quiet for a second.
    void set_delay_connect(int kind, bool enabled) override;
    bool delay_connect(int kind) override { return kind == 0 && delay_connect_.enabled(); }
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
    // The wireless-status broadcast of a device behind a receiver.
    void onWirelessStatusEvent(bool b0, bool b1, bool b2) override {
        wireless_status_handler(b0, b1, b2);
    }

protected:
    // For the receiver bus, which is a device of its own receiver.
    bool manager_active() const { return active_.load(); }
    const std::shared_ptr<IHardwareDevice>& hardware_device() const { return transport_; }

    // Producer hooks.
    void on_subscribe(IIDevice::WriteReport* subscriber) override;
    void on_unsubscribe(IIDevice::WriteReport* subscriber) override;
    void on_subscribe(IIDevice::CommandMonitor* subscriber) override;
    void on_subscribe(IIDevice::Connect* subscriber) override;

private:
    // ---- the device's parts, each with its own state and lock ----
    FeatureTable feature_table_;              // protocol kinds and the features found
    ReportKinds report_kinds_;                // what each report kind carries
    SoftwareId software_id_;                  // the id our requests carry
    RetryPolicy retry_;                       // when and how often a request is tried
    FirmwareRecord firmware_;                 // the firmware the cache is bound to
    ResponseCache cache_;                     // cacheable replies and their file
    ConfigurationCookie cookie_;              // our claim on the device's settings
    std::shared_ptr<RequestChannel> channel_; // the queue and waits of the write thread
    RequestTransmitter transmitter_;          // one transmission and its reply
    WriteThread write_thread_;                // the write thread's lifetime

    // ---- lifecycle (Device.cpp) ----
    // Whether the device sits behind the receiver model that delivers late responses.
    static bool tracks_late_responses(IDeviceHost& host, IHardwareDevice& transport);
    bool initDevice();
    void start_connecting();
    // Runs `job` on the device's executor while the device lives.
    future<void> post_job(void (Device::*job)(), const char* name);
    void shutdown_features();
    executor device_executor() const;
    executor device_immediate_executor() const;
    std::shared_ptr<IHardwareDevice> transport() const { return transport_; }
    void subscribe_reports();
    bool closed() const { return closed_.load(); }
    // Why nothing goes out once the transport was seen down. A close marks the
    // device closed before it takes the transport down, so the mark, read after
    // the transport, tells a removal from a disconnection even mid-close.
    ErrorCode transport_down_code() const {
        return closed_.load() ? ErrorCode::DeviceRemoved : ErrorCode::NotConnected;
    }

    // ---- request queue and processing (DeviceRequests.cpp) ----
    static void write_thread_main(std::shared_ptr<RequestChannel> channel,
                                  std::weak_ptr<Device> device, std::string thread_name);
    void process_request(const std::shared_ptr<DeviceRequest>& request);
    void finish_request(const std::shared_ptr<DeviceRequest>& request);
    bool cache_lookup(const std::shared_ptr<DeviceRequest>& request);
    void cache_store(const std::shared_ptr<DeviceRequest>& request);

    // ---- frame writes (DeviceTransmission.cpp) ----
    // Writes a frame of a transmission: on the write thread itself when nothing
    // stands in its way, else as a job on the device executor.
    future<void> write_on_jobqueue(std::vector<Byte> frame, bool initialise_first,
                                   int report_type) override;
    bool may_write_on_write_thread();
    // Whether a frame may set the device up first; a set-up touches state of
    // the device executor's jobs and so runs only there.
    enum class SetUp { AsNeeded, AlreadyDone };
    future<void> write_frame(std::vector<Byte> frame, bool initialise_first, int report_type,
                             SetUp set_up = SetUp::AsNeeded);
    // Posts a transport job that the device's later frames must not overtake.
    template <class Job>
    auto post_transport_job(Job job, const char* name);
    future<void> fail_write(ErrorCode code);
    // `write` with its failure also reported to the command monitors.
    future<void> reporting_failures(future<void> write);

    // ---- command monitor events (DeviceCommandReports.cpp) ----
    void report_command_sent(const std::vector<Byte>& request) override;
    void report_command_failed(unsigned code, unsigned system_error) override;
    void report_command_failed_from_last_error() override;

    // ---- what the request transmitter reads of the device ----
    TransmitConditions transmit_conditions() override {
        TransmitConditions conditions;
        conditions.transport_down = transport_down_.load();
        conditions.connect_held_back = delay_connect_.pending();
        // After the transport, as in transport_down_code().
        conditions.closed = closed_.load();
        conditions.software_id_conflict = software_id_.conflict();
        conditions.software_id = software_id();
        return conditions;
    }
    bool interprocess_lock_wanted() override {
        return host_->config_value(ConfigItem::InterprocessWriteLock);
    }

    // ---- the attempt loop (DeviceRetries.cpp) ----
    // What a step of an attempt-loop round leaves to do.
    enum class RoundStep {
        Go,        // on to the round's next step
        NextRound, // counted; start the next round
        Done,      // the request has its outcome
        Failed,    // the request has its outcome, a failure of the device
    };
    void attempt_loop(const std::shared_ptr<DeviceRequest>& request);
    RoundStep ping_step(const std::shared_ptr<DeviceRequest>& request, RetryPolicy::Run& run,
                        RetryPolicy::RequestClass cls, bool busy_retry);
    RoundStep firmware_step(const std::shared_ptr<DeviceRequest>& request, RetryPolicy::Run& run,
                            RetryPolicy::RequestClass cls, bool busy_retry);
    RoundStep send_step(const std::shared_ptr<DeviceRequest>& request, RetryPolicy::Run& run,
                        RetryPolicy::RequestClass cls, bool busy_retry);
    // A ping or firmware check that failed with `error`: another round when retryable.
    RoundStep failed_check(const std::shared_ptr<DeviceRequest>& request, RetryPolicy::Run& run,
                           RetryPolicy::RequestClass cls, ErrorCode error);
    void become_unresponsive();
    void hardware_reset_on_jobqueue();
    void close_handles_and_wait();
    void send_sentry(int severity, int category, const std::string& text, bool flagged);
    void buffered_response_detected() override;

    // ---- firmware check (DeviceFirmwareCheck.cpp) ----
    bool check_firmware_unchanged();
    std::string read_firmware_text();
    std::string find_firmware_text(int index, int version, bool fallback);
    std::string read_firmware_entity(int index, int entity, bool active_only, bool with_unit_id,
                                     std::uint32_t unit_id);
    std::shared_ptr<DeviceRequest> direct_request(std::vector<Byte> bytes);
    void arm_firmware_check() { firmware_.arm_check(); }

    // ---- report routing (DeviceRouting.cpp) ----
    IIDevice::ReportType route(std::vector<Byte>& report, unsigned os_error,
                               DeviceInterface channel);
    void publish_response(const std::vector<Byte>& response, unsigned os_error) override;
    // A reply to somebody's request: checks the software id it carries, then
    // hands it to `feature`, if any.
    void route_unexpected(const std::vector<Byte>& report,
                          const std::shared_ptr<IFeature>& feature);

    // ---- connection sequence (DeviceConnection.cpp) ----
    void connect_handler();
    void disconnect_handler();
    void fast_disconnect_handler();
    void wireless_status_handler(bool b0, bool b1, bool b2);
    void quiet_check();
    void republish_connect(const std::shared_ptr<Device>& self);
    void publish_connect(bool settings_retained_known, bool settings_retained);
    // Examines the configuration; `settled` gets the outcome on the device's executor.
    void examine_then(void (*settled)(Device& device, bool retained));

    // ---- protocol probe (DeviceProbe.cpp) ----
    future<void> probe_protocols(int kind);
    future<void> probe_protocol(int kind);
    future<void> load_fwinfo_and_1d4b();
    void record_firmware_info(future<IFeature0003FirmwareInfo::GetFwInfoStringResponse> reply,
                              bool was_empty);

    // ---- feature discovery (DeviceDiscovery.cpp) ----
    future<std::shared_ptr<IFeature>> load_feature_by_id(unsigned id, int cache_mode, int kind);
    future<std::shared_ptr<IFeature>> load_feature_by_index(unsigned index, int kind);
    // One protocol kind's feature count, through that kind's feature-set feature.
    template <class FeatureSet>
    future<unsigned> count_with_feature_set(int kind, const char* name);

    // ---- configuration cookie (DeviceConfiguration.cpp) ----
    // Asks the receiver a device sits behind for its SP bit; nothing otherwise.
    future<void> claim_receiver_sp_bit();
    // Claims the device with a new cookie of ours, unless it lacks feature 0x0020.
    future<void> claim_with_new_cookie();
    // Clears the cookie the device holds, then writes a new one of ours.
    future<void> replace_cookie(std::shared_ptr<IFeature0020ConfigChange> config);
    // Whether the device still holds our cookie; fails when it does not.
    future<void> check_cookie(std::shared_ptr<IFeature0020ConfigChange> config);
    void compare_cookie(future<IIFeature0020ConfigChange::GetCookieResponse> read);
    void invalidate_configuration();
    void deactivate();
    // Put the wheel modes back before the device is given up; fail when the
    // device lacks the feature.
    future<void> reset_feature_2121_async();
    future<void> reset_feature_2130_async();

    // ---- receiver relation (DeviceQueries.cpp) ----
    bool is_receiver_of_kind(int kind);
    bool behind_receiver_of_kind(int kind);

    // ---- forgetting (DeviceForgetting.cpp) ----
    void full_forget();
    void forget_cache();

    // References.
    std::weak_ptr<IDeviceManager> manager_;
    std::shared_ptr<IDeviceHost> host_;
    std::shared_ptr<IHardwareDevice> transport_;
    std::vector<std::weak_ptr<IDevice>> companions_;
    // Made once, read by features on any thread.
    std::mutex accessory_bus_mutex_; // guards accessory_bus_
    std::shared_ptr<IAccessoryBus> accessory_bus_;

    // Identity copied from the transport.
    int connection_type_;
    int device_index_;
    std::string hardware_id_;
    int product_id_;
    int protocol_family_;

    // Options read at construction.
    bool configuration_handling_;
    bool omitted_from_whitelist_;

    // The transport carries only this device's frames: it is neither reached
    // through a parent device (a receiver, an accessory bridge) nor shared with
    // devices behind this one. Set by init, when the device's kind is known;
    // the accessory bus may come later.
    std::atomic<bool> sole_user_of_transport_{false};
    std::atomic<bool> has_accessory_bus_{false};

    // Lifecycle and transport flags.
    std::atomic<bool> set_up_{false};
    std::atomic<bool> reports_subscribed_{false};
    std::atomic<bool> close_started_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> transport_down_{false};
    std::atomic<bool> active_{true};
    std::atomic<bool> unresponsive_{false};
    std::atomic<bool> suspended_{false};
    std::atomic<bool> shutting_down_{false};
    // Activation asked the receiver for its SP bit; the shut-down gives it back.
    std::atomic<bool> receiver_sp_bit_set_{false};
    std::atomic<bool> features_shut_down_{false};
    std::atomic<bool> usb_tracking_{false};
    std::atomic<bool> usb_connected_{false};

    // Connection sequence; touched only by jobs on the device executor.
    bool connected_ = false;
    ConnectionState published_state_ = ConnectionState::Unpublished;
    bool settings_check_running_ = false;
    std::mutex report_time_mutex_; // guards last_report_ns_
    std::int64_t last_report_ns_ = 0;

    // A request failed for good since our last cookie: the device may have
    // missed settings, so it no longer counts as keeping them.
    std::atomic<bool> request_failed_{false};

    // Event forwarding.
    std::atomic<bool> command_monitoring_{false};
    std::mutex write_report_mutex_; // guards write_report_subscribers_
    unsigned write_report_subscribers_ = 0;

    // Name, read once from the transport.
    std::mutex name_mutex_; // guards name_ and name_cached_
    std::string name_;
    bool name_cached_ = false;

    // Discovery; touched only by jobs on the device executor.
    shared_future<void> probe_in_progress_;
    bool reload_fwinfo_and_1d4b_ = false;

    // Timers.
    std::array<std::shared_ptr<ITimer>, 4> timers_;

    // Holds a connect back while the transport is still busy (option 0).
    DelayConnect delay_connect_;

    // Executors.
    weak_executor_from_this<Device> device_executor_;
    weak_executor_from_this<Device> immediate_;
};

template <class Job>
auto Device::post_transport_job(Job job, const char* name) {
    return device_executor().async(
        [job = std::move(job), hold = channel_->hold_frame_order()]() mutable {
            auto released = std::move(hold);
            return job();
        },
        name);
}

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
