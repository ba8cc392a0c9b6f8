// A minimal scripted portix::IDevice for the feature framework tests: records
// every request a feature submits and answers it from a script (a queue of
// replies, then an optional responder function). Replies are handed back as the
// device request would deliver them: the whole reply frame, or a failure.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <vector>

#include "core/Bytes.hpp"
#include "core/ErrorCode.hpp"
#include "device/IDevice.hpp"
#include "device/PairingRecords.hpp"
#include "features/IFeature.hpp"

namespace featuretest {

using portix::Byte;
using Bytes = std::vector<Byte>;

// One entry per request_async call, holding its arguments as received. has_check is captured from
// the check function before that function is moved into check.
struct SubmittedRequest {
    Bytes frame;
    int cache_mode = 0;
    std::vector<std::uint32_t> match_positions;
    bool has_check = false;
    portix::RequestCheck check;
    int priority = 0;
    unsigned options = 0;
};

// One scripted answer: a reply frame, or a failure with an error code.
struct Reply {
    Bytes frame;
    portix::ErrorCode failure = portix::ErrorCode::Success;
    std::uint32_t sys = 0;
    const char* detail = nullptr;

    // Leaves failure at Success, so request_async delivers the frame unchanged.
    static Reply frame_of(Bytes f) { return Reply{std::move(f)}; }
    // The frame stays empty; request_async reads only code, sys and detail when failure is not
    // Success.
    static Reply fail(portix::ErrorCode code, std::uint32_t sys = 0, const char* detail = nullptr) {
        return Reply{{}, code, sys, detail};
    }
};

// Except for request_async and the recorders, members return fixed answers: connected, never
// closed, device_index 0xFF, protocol 3, no receiver and no accessory bus. The public fields are
// the knobs a test sets before driving a feature.
class ScriptedDevice : public portix::IDevice, public std::enable_shared_from_this<ScriptedDevice> {
public:
    ScriptedDevice();

    // Script: queued replies are used first, then the responder; without
    // either a request fails with NoResponse.
    void push(Reply reply) { replies_.push_back(std::move(reply)); }
    // A reply echoing the request header with the given payload.
    static Bytes reply_to(const Bytes& request, const Bytes& payload);
    // Called once per request, and only when no queued reply is left; it receives the request as
    // recorded.
    std::function<Reply(const SubmittedRequest&)> responder;

    // Every request_async call, in submission order, including those answered with a failure.
    std::vector<SubmittedRequest> requests;
    // Frames passed to send_async, which is answered at once with a ready future.
    std::vector<Bytes> sent_without_response;
    // Each feature passed to the synchronous set_configured, appended before set_configured_result
    // is returned.
    std::vector<std::shared_ptr<portix::IFeature>> configured_features;
    int software_id_value = 1;
    int product_id_value = 0x1234;
    // Returned by set_configured. Setting it false lets a test see how a feature behaves when its
    // configuration is refused.
    bool set_configured_result = true;
    bool has_configuration_value = true;
    // Consulted only by feature_by_type_async; the synchronous lookups and the id and index
    // variants do not read it.
    std::map<std::type_index, std::shared_ptr<portix::IFeature>> features_by_type;

    // portix::IIDevice
    void init(std::shared_ptr<portix::IDeviceManager>) override {}
    void close() override {}
    bool connected() override { return true; }
    portix::future<bool> connected_async() override;
    bool is_unresponsive() override { return false; }
    std::uint64_t transport_reserved() override { return 0; }
    void set_retry_policy(int, int, unsigned) override {}
    void set_response_timeout(int) override {}
    bool is_closed() override { return false; }
    int connection_type() override { return 0; }
    int connection_kind() override { return 0; }
    int device_index() override { return 0xFF; }
    std::shared_ptr<portix::IReceiver> receiver() override { return {}; }
    portix::future<std::shared_ptr<portix::IReceiver>> receiver_async() override;
    std::string hardware_id() override { return "scripted"; }
    std::vector<std::string> paths() override { return {}; }
    portix::future<std::vector<std::string>> paths_async() override;
    int product_id() override { return product_id_value; }
    std::string name() override { return "scripted"; }
    portix::future<std::string> name_async() override;
    int software_id() override { return software_id_value; }
    unsigned activity() override { return 0; }
    portix::future<unsigned> activity_async() override;
    // Only this synchronous form records the feature; set_configured_async returns the unscripted
    // failure instead.
    bool set_configured(std::shared_ptr<portix::IFeature> feature) override;
    portix::future<void> set_configured_async(std::shared_ptr<portix::IFeature> feature) override;
    bool has_configuration() override { return has_configuration_value; }
    bool device_shutdown() override { return true; }
    portix::future<void> device_shutdown_async() override;
    bool forget(const char*) override { return true; }
    portix::future<void> forget_async(const char*) override;
    std::weak_ptr<portix::IDeviceManager> manager() override { return {}; }
    portix::future<std::shared_ptr<portix::IFeature>> feature_by_id_async(unsigned, int) override;
    portix::future<std::shared_ptr<portix::IFeature>> feature_by_index_async(unsigned,
                                                                             int) override;
    portix::future<std::shared_ptr<portix::IFeature>>
    feature_by_type_async(const std::type_info& type, int kind) override;
    portix::future<unsigned> feature_count_async(int) override;
    std::shared_ptr<portix::IFeature> feature_by_id(unsigned, int) override { return {}; }
    std::shared_ptr<portix::IFeature> feature_by_index(unsigned, int) override { return {}; }
    unsigned feature_count(int) override { return 0; }
    std::vector<std::shared_ptr<portix::IFeature>> features() override { return {}; }
    portix::future<std::vector<std::shared_ptr<portix::IFeature>>> features_async() override;
    std::vector<std::shared_ptr<portix::IFeature>> known_features() override { return {}; }
    portix::future<Bytes> request_async(const Bytes& request, int cache_mode,
                                        std::vector<std::uint32_t> match_positions,
                                        portix::RequestCheck check, int priority,
                                        unsigned options) override;
    portix::future<void> send_async(const Bytes& frame) override;
    portix::future<void> send_monitored_async(Bytes, bool) override;
    // Always returns false and consumes no queued reply; only request_async draws from the script.
    bool request(const Bytes&, Bytes&, int, std::vector<std::uint32_t>) override { return false; }
    void cancel_pending() override {}
    void* handle() override { return nullptr; }
    portix::future<void*> handle_async() override;
    void recheck_connection() override {}
    portix::future<void> examine_configuration_async() override;
    portix::future<portix::BleArcPairing::Info> ble_arc_pairing_info_async() override;
    portix::future<portix::PairingInfo> pairing_info_async() override;
    bool is_receiver() override { return false; }
    bool has_receiver() override { return false; }
    bool is_receiver_kind0() override { return false; }
    bool behind_receiver_kind0() override { return false; }
    bool is_receiver_kind1() override { return false; }
    bool behind_receiver_kind1() override { return false; }
    bool is_receiver_kind2() override { return false; }
    bool behind_receiver_kind2() override { return false; }
    int protocol() override { return 3; }
    std::shared_ptr<portix::IAccessoryBus> become_accessory_bus() override { return {}; }
    void remove_accessory_bus() override {}
    std::shared_ptr<portix::IAccessoryBus> accessory_bus() override { return {}; }
    std::shared_ptr<portix::IReceiver> as_receiver() override { return {}; }
    void set_delay_connect(int, bool) override {}
    bool delay_connect(int) override { return false; }
    int parameter_capacity(int) override { return 0; }

private:
    // FIFO of scripted replies, filled by push and drained from the front by request_async.
    std::deque<Reply> replies_;
};

} // namespace featuretest
