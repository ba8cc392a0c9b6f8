// A stand-in for portix::Device as the feature classes see it: a portix::IDevice that
// records every frame a feature hands it and answers from a queue of scripted
// outcomes, from a responder callback, or by forwarding the frames to a
// SimulatedVxpDevice (VLP fragmentation and reply matching done by the library's own
// portix::DeviceRequest, as the real device does). Injected reports take the real
// device's own route (device/ReportRouting.hpp) to the features it knows, by the
// protocol kind of the channel they come on, and reach them through the device's own
// delivery step (device/FeatureDelivery.hpp): a hook that throws loses only its
// report. Operations features never use answer with neutral defaults.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include "core/ErrorCode.hpp"
#include "core/job_queue.hpp"
#include "device/interfaces/DeviceInterface.hpp"
#include "device/interfaces/IDevice.hpp"
#include "device/interfaces/PairingRecords.hpp"
#include "features/framework/IFeature.hpp"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace ffbtest {

class SimulatedVxpDevice;

// One call of request_async or send_async as the fake received it.
struct RecordedRequest {
    Bytes frame;
    int cache_mode = 0;
    std::vector<std::uint32_t> match_positions;
    bool has_check = false;
    portix::RequestCheck check; // the caller's reply check, for tests to try
    int priority = 0;
    unsigned options = 0;
    bool via_send_async = false; // send_async: no reply is waited for
};

// How the fake answers one request.
class FakeOutcome {
public:
    enum class Kind { Payload, Frame, Failure, DeviceError, Forward, Hold };

    // A reply echoing the request's bytes 1 to 3 and carrying `payload`; padded to a
    // 20-byte 0x11 report, or raw: exactly header + payload with the request's report id.
    static FakeOutcome payload(Bytes payload, bool padded = true);
    // Exactly these bytes as the reply (also ones that do not match the request).
    static FakeOutcome frame(Bytes reply);
    // The request fails with this error (detail must be a string literal).
    static FakeOutcome failure(portix::ErrorCode code, const char* detail = nullptr,
                               std::uint32_t sys = 0, Bytes payload = {});
    // The device answers with an error reply carrying this error byte (and bytes 6...);
    // it is mapped to the error code of the request's protocol like the real device does.
    static FakeOutcome device_error(std::uint8_t code, Bytes extra = {});
    // Ask the responder, else the forwarded simulated device.
    static FakeOutcome forward();
    // The request stays pending until release_held().
    static FakeOutcome hold();

    Kind kind() const { return kind_; }
    const Bytes& bytes() const { return bytes_; }
    bool padded() const { return padded_; }
    portix::ErrorCode code() const { return code_; }
    const char* detail() const { return detail_; }
    std::uint32_t sys() const { return sys_; }
    std::uint8_t error_byte() const { return error_byte_; }

private:
    explicit FakeOutcome(Kind kind) : kind_(kind) {}

    Kind kind_;
    Bytes bytes_;
    bool padded_ = true;
    portix::ErrorCode code_ = portix::ErrorCode::Success;
    const char* detail_ = nullptr;
    std::uint32_t sys_ = 0;
    std::uint8_t error_byte_ = 0;
};

class FakeDevice : public portix::IDevice, public std::enable_shared_from_this<FakeDevice> {
public:
    enum class ExecutorKind {
        Immediate, // the process-wide immediate executor: everything runs inline
        JobQueue,  // a real one-thread portix::job_queue owned by the fake
    };

    struct Options {
        int software_id = 0x0A;
        int product_id = 0x1A0E;
        int protocol = 3; // protocol kind of the device (error-reply mapping)
        ExecutorKind executor = ExecutorKind::Immediate;
        // Complete requests in a job on the executor instead of inside request_async.
        bool complete_on_executor = false;
    };

    static std::shared_ptr<FakeDevice> create();
    static std::shared_ptr<FakeDevice> create(Options options);
    ~FakeDevice() override;

    FakeDevice(const FakeDevice&) = delete;
    FakeDevice& operator=(const FakeDevice&) = delete;

    // ---- scripting ----
    // request_async takes the next scripted outcome; without one (or on forward())
    // it asks the responder, else the forwarded simulated device, else fails with
    // NoResponse. send_async takes no outcome: the frame goes to the simulated device
    // (if any) and its answers are routed as unmatched reports.
    void script(FakeOutcome outcome);
    // One FakeOutcome::payload per entry, padded or raw as there.
    void script_payloads(const std::vector<Bytes>& payloads, bool padded = true);
    std::size_t scripted_left() const;
    void set_responder(std::function<FakeOutcome(const RecordedRequest&)> responder);
    // Unscripted requests go to the simulated device; its unsolicited reports are
    // routed to the features as soon as it queues them.
    void forward_to(std::shared_ptr<SimulatedVxpDevice> simulated);
    // Requests held by FakeOutcome::hold(); release_held answers the oldest one.
    std::size_t held_count() const;
    void release_held(FakeOutcome outcome);
    // Waits until a request made on another thread is held; false after kWaitLimit.
    bool wait_held() const;

    // ---- features the fake owns, routes reports to and answers lookups from ----
    void add_feature(const std::shared_ptr<portix::IFeature>& feature);
    // Makes a feature through the registry for this device and adds it.
    std::shared_ptr<portix::IFeature> make_feature(int feature_id, int feature_index,
                                                   int protocol_kind = 3);
    template <class T>
    std::shared_ptr<T> make(int feature_id, int feature_index, int protocol_kind = 3) {
        return std::dynamic_pointer_cast<T>(make_feature(feature_id, feature_index, protocol_kind));
    }

    // ---- injection: routed like the real device routes an input report ----
    // On channel 1 the fake carries its own protocol kind, on channels 2 and 3 VLP,
    // as a device probed over HID records them. What the simulated device sends
    // comes on the channel a HID transport delivers it on: VLP reports 0x13 and
    // 0x14 on channels 2 and 3, the others on channel 1. A report the device sent
    // on its own (software id 0) for an index without a feature is Unmatched.
    portix::IIDevice::ReportType
    inject_report(const Bytes& report,
                  portix::DeviceInterface channel = portix::DeviceInterface::Primary);
    void inject_notification(std::uint8_t feature_index, std::uint8_t event, const Bytes& payload);
    void inject_unexpected_response(std::uint8_t feature_index, std::uint8_t function,
                                    std::uint8_t software_id, const Bytes& payload);
    // Routes whatever the forwarded simulated device has queued.
    void pump_unsolicited();

    // ---- record and knobs ----
    std::vector<RecordedRequest> requests() const;
    std::vector<Bytes> frames() const;
    void clear_requests();
    std::vector<std::shared_ptr<portix::IFeature>> configured_features() const;
    // Every feature handed to set_configured, in call order: also refused calls and
    // repeats, which configured_features() leaves out.
    std::vector<std::shared_ptr<portix::IFeature>> set_configured_calls() const;
    void set_software_id(int software_id);
    void set_product_id(int product_id);
    // set_configured's result and whether it records the feature (configuration
    // handling of the real device); both true by default.
    void set_configuration_handling(bool enabled);
    void set_configured_result(bool result);
    // Forwarded replies due later than this are lost (the request fails with NoResponse);
    // set through set_response_timeout, 3000 ms at first.
    int response_timeout_ms() const;

    // ---- portix::IDevice ----
    void init(std::shared_ptr<portix::IDeviceManager> manager) override;
    void close() override;
    bool connected() override;
    portix::future<bool> connected_async() override;
    bool is_unresponsive() override;
    std::uint64_t transport_reserved() override;
    void set_retry_policy(int max_retries, int unresponsive_threshold,
                          unsigned interval_cap_s) override;
    void set_response_timeout(int ms) override;
    bool is_closed() override;
    int connection_type() override;
    int connection_kind() override;
    int device_index() override;
    std::shared_ptr<portix::IReceiver> receiver() override;
    portix::future<std::shared_ptr<portix::IReceiver>> receiver_async() override;
    std::string hardware_id() override;
    std::vector<std::string> paths() override;
    portix::future<std::vector<std::string>> paths_async() override;
    int product_id() override;
    std::string name() override;
    portix::future<std::string> name_async() override;
    int software_id() override;
    unsigned activity() override;
    portix::future<unsigned> activity_async() override;
    bool set_configured(std::shared_ptr<portix::IFeature> feature) override;
    portix::future<void> set_configured_async(std::shared_ptr<portix::IFeature> feature) override;
    bool has_configuration() override;
    bool device_shutdown() override;
    portix::future<void> device_shutdown_async() override;
    bool forget(const char* what) override;
    portix::future<void> forget_async(const char* what) override;
    std::weak_ptr<portix::IDeviceManager> manager() override;
    portix::future<std::shared_ptr<portix::IFeature>> feature_by_id_async(unsigned feature_id,
                                                                          int kind) override;
    portix::future<std::shared_ptr<portix::IFeature>> feature_by_index_async(unsigned feature_index,
                                                                             int kind) override;
    portix::future<std::shared_ptr<portix::IFeature>>
    feature_by_type_async(const std::type_info& type, int kind) override;
    portix::future<unsigned> feature_count_async(int kind) override;
    std::shared_ptr<portix::IFeature> feature_by_id(unsigned feature_id, int kind) override;
    std::shared_ptr<portix::IFeature> feature_by_index(unsigned feature_index, int kind) override;
    unsigned feature_count(int kind) override;
    std::vector<std::shared_ptr<portix::IFeature>> features() override;
    portix::future<std::vector<std::shared_ptr<portix::IFeature>>> features_async() override;
    std::vector<std::shared_ptr<portix::IFeature>> known_features() override;
    portix::future<std::vector<portix::Byte>>
    request_async(const std::vector<portix::Byte>& request, int cache_mode,
                  std::vector<std::uint32_t> match_positions, portix::RequestCheck check,
                  int priority, unsigned options) override;
    portix::future<void> send_async(const std::vector<portix::Byte>& frame) override;
    portix::future<void> send_monitored_async(std::vector<portix::Byte> frame,
                                              bool initialise_first) override;
    bool request(const std::vector<portix::Byte>& request, std::vector<portix::Byte>& response,
                 int cache_mode, std::vector<std::uint32_t> match_positions) override;
    void cancel_pending() override;
    void* handle() override;
    portix::future<void*> handle_async() override;
    void recheck_connection() override;
    portix::future<void> examine_configuration_async() override;
    portix::future<portix::BleArcPairing::Info> ble_arc_pairing_info_async() override;
    portix::future<portix::PairingInfo> pairing_info_async() override;
    bool is_receiver() override;
    bool has_receiver() override;
    bool is_receiver_kind0() override;
    bool behind_receiver_kind0() override;
    bool is_receiver_kind1() override;
    bool behind_receiver_kind1() override;
    bool is_receiver_kind2() override;
    bool behind_receiver_kind2() override;
    int protocol() override;
    std::shared_ptr<portix::IAccessoryBus> become_accessory_bus() override;
    void remove_accessory_bus() override;
    std::shared_ptr<portix::IAccessoryBus> accessory_bus() override;
    std::shared_ptr<portix::IReceiver> as_receiver() override;
    void set_delay_connect(int kind, bool enabled) override;
    bool delay_connect(int kind) override;
    int parameter_capacity(int report_kind) override;

protected:
    // For stand-ins that are a device and something else besides (a receiver that
    // is also a transport's bus).
    explicit FakeDevice(Options options);

private:
    struct Held {
        RecordedRequest request;
        std::shared_ptr<portix::promise<std::vector<portix::Byte>>> promise;
    };

    FakeOutcome next_outcome(const RecordedRequest& request);
    void settle(const RecordedRequest& request, FakeOutcome outcome,
                const std::shared_ptr<portix::promise<std::vector<portix::Byte>>>& promise);
    void forward(const RecordedRequest& request,
                 const std::shared_ptr<portix::promise<std::vector<portix::Byte>>>& promise);
    void run_completion(std::function<void()> work);
    std::shared_ptr<portix::IFeature> feature_at(std::uint32_t index, int protocol_kind) const;
    // The protocol kind reports on `channel` carry.
    int channel_protocol(portix::DeviceInterface channel) const;

    const Options options_;
    std::unique_ptr<portix::job_queue> queue_; // owned when options_.executor is JobQueue

    mutable std::mutex state_mutex_; // guards every member below
    std::deque<FakeOutcome> script_;
    std::function<FakeOutcome(const RecordedRequest&)> responder_;
    std::shared_ptr<SimulatedVxpDevice> simulated_;
    std::deque<Held> held_;
    std::vector<RecordedRequest> requests_;
    std::map<std::pair<int, int>, std::shared_ptr<portix::IFeature>> features_; // (kind, index)
    std::vector<std::shared_ptr<portix::IFeature>> configured_;
    std::vector<std::shared_ptr<portix::IFeature>> set_configured_calls_;
    int software_id_;
    int product_id_;
    bool configuration_handling_ = true;
    bool configured_result_ = true;
    int response_timeout_ms_ = 3000;
    bool closed_ = false;
};

} // namespace ffbtest
