/*
 * Answers feature requests from a script so feature code can run without hardware. request_async
 * records each submitted request, then takes its reply from the queued replies, else from the
 * responder, else makes a NoResponse failure. Any reply whose failure is not Success becomes an
 * exceptional future carrying its code, sys value and detail. send_async and set_configured only
 * record what they receive, feature_by_type_async looks in features_by_type, and connected_async
 * reports true. The remaining asynchronous members return an already failed future, so reaching
 * one that was not scripted surfaces as an exception.
 */
#include "tests/portix/features/ScriptedDevice.hpp"

#include "core/PortixException.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"

namespace featuretest {

using namespace portix;

namespace {

// Builds a future that already holds a PortixExceptionFailure. Every IDevice member the script
// does not model returns this, so awaiting one throws instead of yielding a default value.
template <class T>
future<T> unused() {
    return make_exceptional_future<T>(PortixExceptionFailure("not scripted"));
}

} // namespace

ScriptedDevice::ScriptedDevice() {
    // Every future returned below is already ready, and the job queue is set to the immediate
    // executor at construction, before any feature is attached.
    set_job_queue(immediate_executor());
}

// Copies the first four request bytes as the reply header and appends the payload. The request
// must hold at least four bytes. For example, request {0x10, 0xFF, 0x09, 0x21, 0x00} with payload
// {0x05} gives {0x10, 0xFF, 0x09, 0x21, 0x05}.
Bytes ScriptedDevice::reply_to(const Bytes& request, const Bytes& payload) {
    Bytes reply(request.begin(), request.begin() + 4);
    reply.insert(reply.end(), payload.begin(), payload.end());
    return reply;
}

future<Bytes> ScriptedDevice::request_async(const Bytes& request, int cache_mode,
                                            std::vector<std::uint32_t> match_positions,
                                            RequestCheck check, int priority, unsigned options) {
    // Braced initializers are evaluated left to right, so has_check reads whether check is set
    // before the next element moves check out.
    SubmittedRequest submitted{request,
                               cache_mode,
                               std::move(match_positions),
                               static_cast<bool>(check),
                               std::move(check),
                               priority,
                               options};
    // The request is recorded before a reply is chosen, so requests that end in a failure still
    // appear in requests.
    requests.push_back(submitted);
    Reply reply;
    // Queued replies take priority and are used once each, in order; the responder is consulted
    // only once the queue is empty.
    if (!replies_.empty()) {
        reply = replies_.front();
        replies_.pop_front();
    } else if (responder) {
        reply = responder(submitted);
    } else {
        reply = Reply::fail(ErrorCode::NoResponse);
    }
    // On any failure code the frame is ignored and only code, sys and detail reach the exception.
    if (reply.failure != ErrorCode::Success) {
        ErrorStatus status;
        status.code = reply.failure;
        status.sys = reply.sys;
        status.detail = reply.detail;
        return make_exceptional_future<Bytes>(make_exception_ptr_from_status(status));
    }
    return make_ready_future(reply.frame);
}

future<void> ScriptedDevice::send_async(const Bytes& frame) {
    sent_without_response.push_back(frame);
    return make_ready_future();
}

bool ScriptedDevice::set_configured(std::shared_ptr<IFeature> feature) {
    // The feature is recorded whatever set_configured_result is, so a refused configuration still
    // shows up in configured_features.
    configured_features.push_back(std::move(feature));
    return set_configured_result;
}

future<std::shared_ptr<IFeature>> ScriptedDevice::feature_by_type_async(const std::type_info& type,
                                                                        int) {
    // Lookup is by exact type. An absent type gives PortixExceptionFeatureNotPresent, and the int
    // argument plays no part.
    const auto found = features_by_type.find(std::type_index(type));
    if (found == features_by_type.end()) {
        return make_exceptional_future<std::shared_ptr<IFeature>>(
            PortixExceptionFeatureNotPresent());
    }
    return make_ready_future(found->second);
}

future<bool> ScriptedDevice::connected_async() {
    return make_ready_future(true);
}
future<std::shared_ptr<IReceiver>> ScriptedDevice::receiver_async() {
    return unused<std::shared_ptr<IReceiver>>();
}
future<std::vector<std::string>> ScriptedDevice::paths_async() {
    return unused<std::vector<std::string>>();
}
future<std::string> ScriptedDevice::name_async() {
    return unused<std::string>();
}
future<unsigned> ScriptedDevice::activity_async() {
    return unused<unsigned>();
}
future<void> ScriptedDevice::set_configured_async(std::shared_ptr<IFeature>) {
    return unused<void>();
}
future<void> ScriptedDevice::device_shutdown_async() {
    return unused<void>();
}
future<void> ScriptedDevice::forget_async(const char*) {
    return unused<void>();
}
future<std::shared_ptr<IFeature>> ScriptedDevice::feature_by_id_async(unsigned, int) {
    return unused<std::shared_ptr<IFeature>>();
}
future<std::shared_ptr<IFeature>> ScriptedDevice::feature_by_index_async(unsigned, int) {
    return unused<std::shared_ptr<IFeature>>();
}
future<unsigned> ScriptedDevice::feature_count_async(int) {
    return unused<unsigned>();
}
future<std::vector<std::shared_ptr<IFeature>>> ScriptedDevice::features_async() {
    return unused<std::vector<std::shared_ptr<IFeature>>>();
}
future<void> ScriptedDevice::send_monitored_async(Bytes, bool) {
    return unused<void>();
}
future<void*> ScriptedDevice::handle_async() {
    return unused<void*>();
}
future<void> ScriptedDevice::examine_configuration_async() {
    return unused<void>();
}
future<BleArcPairing::Info> ScriptedDevice::ble_arc_pairing_info_async() {
    return unused<BleArcPairing::Info>();
}
future<PairingInfo> ScriptedDevice::pairing_info_async() {
    return unused<PairingInfo>();
}

} // namespace featuretest
