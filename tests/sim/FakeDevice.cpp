// The fake portix::IDevice (see FakeDevice.hpp): request scripting, forwarding to a
// simulated wheel, and report routing into the features.
#include "tests/sim/FakeDevice.hpp"

#include "tests/common/Eventually.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include "core/ErrorStatus.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "core/job.hpp"
#include "device/DeviceRequest.hpp"
#include "device/FeatureDelivery.hpp"
#include "device/ReportRouting.hpp"
#include "features/framework/Feature.hpp"

#include <algorithm>
#include <utility>

namespace ffbtest {

using portix::Byte;
using portix::ErrorCode;
using ByteFuture = portix::future<std::vector<Byte>>;
using BytePromise = portix::promise<std::vector<Byte>>;

namespace {

// Length of a routed report: padded payload replies and VLP error replies are sized to it.
constexpr std::size_t kRoutedLength = portix::kRoutedReportLength;

// A frame is VLP when its first byte is either VLP report id; an empty frame is not.
bool is_vlp_frame(const Bytes& frame) {
    return !frame.empty() &&
           (frame[0] == frames::kVlpShortReportId || frame[0] == frames::kVlpLongReportId);
}

// The channel a HID transport delivers a report of the simulated device on:
// each report id comes on the collection that carries it.
portix::DeviceInterface hid_channel(const Bytes& report) {
    if (report.empty()) {
        return portix::DeviceInterface::Primary;
    }
    switch (report[0]) {
    case frames::kVlpShortReportId:
        return portix::DeviceInterface::Secondary;
    case frames::kVlpLongReportId:
        return portix::DeviceInterface::Tertiary;
    default:
        return portix::DeviceInterface::Primary;
    }
}

template <class T>
portix::future<T> failed(ErrorCode code) {
    return portix::make_exceptional_future<T>(
        portix::make_exception_ptr_from_status(portix::ErrorStatus(code)));
}

// Completes a DeviceRequest without leaving its error mapping in the calling
// thread's last error, which belongs to the feature code that called us.
void complete_quietly(portix::DeviceRequest& request) {
    const portix::ErrorStatus saved = portix::last_error_status();
    request.mark_completed();
    request.complete();
    saved.set_last_error();
}

// Passes done's value to the promise; any exception get throws is stored in the promise instead.
void settle_from(ByteFuture done, BytePromise& promise) {
    try {
        promise.set_value(done.get());
    } catch (...) {
        promise.set_exception(std::current_exception());
    }
}

} // namespace

// ---- FakeOutcome ----

FakeOutcome FakeOutcome::payload(Bytes payload, bool padded) {
    // Payload outcomes are later placed after a four-byte header copied from the request.
    FakeOutcome o(Kind::Payload);
    o.bytes_ = std::move(payload);
    o.padded_ = padded;
    return o;
}

FakeOutcome FakeOutcome::frame(Bytes reply) {
    FakeOutcome o(Kind::Frame);
    o.bytes_ = std::move(reply);
    return o;
}

// Code, detail, system code and payload become one ErrorStatus when the outcome is settled.
FakeOutcome FakeOutcome::failure(ErrorCode code, const char* detail, std::uint32_t sys,
                                 Bytes payload) {
    FakeOutcome o(Kind::Failure);
    o.code_ = code;
    o.detail_ = detail;
    o.sys_ = sys;
    o.bytes_ = std::move(payload);
    return o;
}

// Only the error byte and extra bytes are kept; settle builds the device's error reply from them.
FakeOutcome FakeOutcome::device_error(std::uint8_t code, Bytes extra) {
    FakeOutcome o(Kind::DeviceError);
    o.error_byte_ = code;
    o.bytes_ = std::move(extra);
    return o;
}

// Forward sends the request to the simulated wheel; Hold parks it until it is released or
// cancelled.
FakeOutcome FakeOutcome::forward() {
    return FakeOutcome(Kind::Forward);
}

FakeOutcome FakeOutcome::hold() {
    return FakeOutcome(Kind::Hold);
}

// ---- construction ----

std::shared_ptr<FakeDevice> FakeDevice::create() {
    return create(Options{});
}

std::shared_ptr<FakeDevice> FakeDevice::create(Options options) {
    // Handed out as a shared_ptr because forward_to, settle and make_feature use weak_from_this or
    // shared_from_this, which need shared ownership.
    return std::shared_ptr<FakeDevice>(new FakeDevice(options));
}

FakeDevice::FakeDevice(Options options)
    : options_(options), software_id_(options.software_id), product_id_(options.product_id) {
    // The JobQueue option gives the device a queue of its own, stopped in the destructor;
    // otherwise it uses the immediate executor.
    if (options_.executor == ExecutorKind::JobQueue) {
        queue_ = std::make_unique<portix::job_queue>("fake device jobs", 0, 1, 0);
        set_job_queue(*queue_);
    } else {
        set_job_queue(portix::immediate_executor());
    }
}

FakeDevice::~FakeDevice() {
    // Requests still held fail like those of a device that goes away.
    std::deque<Held> held;
    {
        std::lock_guard lock(state_mutex_);
        // Swapped out under the lock and failed outside it, so continuations that set_exception
        // triggers never run while the mutex is held.
        held.swap(held_);
    }
    for (auto& h : held) {
        h.promise->set_exception(
            portix::make_exception_ptr_from_status(portix::ErrorStatus(ErrorCode::DeviceRemoved)));
    }
    if (queue_) {
        // Stopped after the held promises fail.
        queue_->stop();
    }
}

// ---- scripting ----

void FakeDevice::script(FakeOutcome outcome) {
    std::lock_guard lock(state_mutex_);
    // Outcomes are used in order, one for each request_async call.
    script_.push_back(std::move(outcome));
}

void FakeDevice::script_payloads(const std::vector<Bytes>& payloads, bool padded) {
    std::lock_guard lock(state_mutex_);
    for (const auto& p : payloads) {
        // Each payload becomes one outcome, all with the same padding.
        script_.push_back(FakeOutcome::payload(p, padded));
    }
}

std::size_t FakeDevice::scripted_left() const {
    std::lock_guard lock(state_mutex_);
    return script_.size();
}

void FakeDevice::set_responder(std::function<FakeOutcome(const RecordedRequest&)> responder) {
    std::lock_guard lock(state_mutex_);
    responder_ = std::move(responder);
}

void FakeDevice::forward_to(std::shared_ptr<SimulatedVxpDevice> simulated) {
    {
        std::lock_guard lock(state_mutex_);
        simulated_ = simulated;
    }
    if (simulated) {
        // The listener holds only a weak pointer, so the simulated device does not keep the fake
        // alive; once the fake is gone, its unsolicited reports are dropped.
        std::weak_ptr<FakeDevice> weak = weak_from_this();
        simulated->set_unsolicited_listener([weak] {
            if (auto self = weak.lock()) {
                self->pump_unsolicited();
            }
        });
    }
}

std::size_t FakeDevice::held_count() const {
    std::lock_guard lock(state_mutex_);
    return held_.size();
}

bool FakeDevice::wait_held() const {
    // True once some request is held, as judged by eventually polling held_count.
    return eventually([this] { return held_count() != 0; });
}

void FakeDevice::release_held(FakeOutcome outcome) {
    Held held;
    {
        std::lock_guard lock(state_mutex_);
        // Releasing when nothing is held does nothing.
        if (held_.empty()) {
            return;
        }
        held = std::move(held_.front());
        held_.pop_front();
    }
    if (outcome.kind() == FakeOutcome::Kind::Hold) {
        // Releasing with Hold would only park the request again, so it fails with NoResponse
        // instead.
        outcome = FakeOutcome::failure(ErrorCode::NoResponse);
    }
    // The request leaves held_ before settle runs, and settle runs without the lock.
    settle(held.request, std::move(outcome), held.promise);
}

FakeOutcome FakeDevice::next_outcome(const RecordedRequest& request) {
    std::function<FakeOutcome(const RecordedRequest&)> responder;
    {
        std::lock_guard lock(state_mutex_);
        // Scripted outcomes come first; a scripted Forward is used up but still gives the
        // responder its chance. Example: with the script [Forward, Payload], the first request
        // goes to the responder, or to the wheel if there is none, and the second gets the
        // payload.
        if (!script_.empty()) {
            FakeOutcome o = std::move(script_.front());
            script_.pop_front();
            if (o.kind() != FakeOutcome::Kind::Forward) {
                return o;
            }
        }
        // The responder is copied under the lock and called outside it, so it may call script or
        // other locking methods without deadlock.
        responder = responder_;
    }
    if (responder) {
        return responder(request);
    }
    return FakeOutcome::forward();
}

void FakeDevice::run_completion(std::function<void()> work) {
    // Without complete_on_executor the promise is settled on the calling thread, before
    // request_async returns.
    if (!options_.complete_on_executor) {
        work();
        return;
    }
    // Otherwise the work is posted to the device's job queue and settles the request later.
    job_queue().post(portix::job(std::move(work), std::make_shared<portix::job::invoker>(),
                                 "FakeDevice completes request"));
}

void FakeDevice::settle(const RecordedRequest& request, FakeOutcome outcome,
                        const std::shared_ptr<BytePromise>& promise) {
    switch (outcome.kind()) {
    case FakeOutcome::Kind::Hold: {
        std::lock_guard lock(state_mutex_);
        // A held request keeps its promise until release_held, cancel_pending or the destructor
        // settles it.
        held_.push_back({request, promise});
        return;
    }
    case FakeOutcome::Kind::Forward: {
        // Only a weak pointer goes into the job: if the fake is destroyed before the job runs, the
        // request fails with DeviceRemoved.
        std::weak_ptr<FakeDevice> weak = weak_from_this();
        run_completion([weak, request, promise] {
            if (auto self = weak.lock()) {
                self->forward(request, promise);
            } else {
                promise->set_exception(portix::make_exception_ptr_from_status(
                    portix::ErrorStatus(ErrorCode::DeviceRemoved)));
            }
        });
        return;
    }
    case FakeOutcome::Kind::Payload: {
        // The reply echoes up to four header bytes of the request, padded with zeros to four.
        // Example: request 10 01 02 with payload AA gives 10 01 02 00 AA.
        Bytes reply(request.frame.begin(),
                    request.frame.begin() + static_cast<std::ptrdiff_t>(
                                                std::min<std::size_t>(request.frame.size(), 4)));
        reply.resize(4, 0);
        reply.insert(reply.end(), outcome.bytes().begin(), outcome.bytes().end());
        if (outcome.padded()) {
            // A padded reply takes the long report id and grows with zeros to the routed length; a
            // longer reply keeps its length.
            reply[0] = frames::kLongReportId;
            if (reply.size() < kRoutedLength) {
                reply.resize(kRoutedLength, 0);
            }
        }
        run_completion([promise, reply] { promise->set_value(reply); });
        return;
    }
    case FakeOutcome::Kind::Frame:
        // A frame outcome is returned exactly as scripted, with no header added.
        run_completion([promise, reply = outcome.bytes()] { promise->set_value(reply); });
        return;
    case FakeOutcome::Kind::Failure: {
        portix::ErrorStatus status(outcome.code(), outcome.detail(), outcome.sys(),
                                   outcome.bytes());
        run_completion([promise, status] {
            promise->set_exception(portix::make_exception_ptr_from_status(status));
        });
        return;
    }
    case FakeOutcome::Kind::DeviceError: {
        // VLP when the request is fragmented or its frame starts with a VLP id; the VLP error
        // reply is one byte shorter than the routed length.
        const bool vlp =
            (request.options & portix::kOptionFragmented) != 0 || is_vlp_frame(request.frame);
        Bytes reply =
            vlp ? frames::make_vlp_error_reply(request.frame, outcome.error_byte(),
                                               kRoutedLength - 1)
                : frames::make_error_reply(request.frame, outcome.error_byte(), outcome.bytes());
        const int protocol = vlp ? portix::Feature::kProtocolVlp : options_.protocol;
        run_completion([promise, request, reply, protocol] {
            // The reply goes through a real DeviceRequest, so the error byte turns into the same
            // error the library reports. The thread's last error is saved and restored around
            // set_response, so the calling thread keeps its own.
            portix::DeviceRequest mapped(request.frame, request.cache_mode, request.match_positions,
                                         protocol, request.options);
            const portix::ErrorStatus saved = portix::last_error_status();
            mapped.set_response(reply);
            saved.set_last_error();
            complete_quietly(mapped);
            settle_from(mapped.response_future(), *promise);
        });
        return;
    }
    }
}

void FakeDevice::forward(const RecordedRequest& request,
                         const std::shared_ptr<BytePromise>& promise) {
    // The simulated device and timeout are copied under the lock; the exchange itself runs without
    // it.
    std::shared_ptr<SimulatedVxpDevice> simulated;
    int timeout_ms = 0;
    {
        std::lock_guard lock(state_mutex_);
        simulated = simulated_;
        timeout_ms = response_timeout_ms_;
    }
    const bool fragmented = (request.options & portix::kOptionFragmented) != 0;
    // A real DeviceRequest does the matching, fragmenting and reassembly, so the fake follows the
    // library's own rules.
    auto mapped = std::make_shared<portix::DeviceRequest>(
        request.frame, request.cache_mode, request.match_positions,
        fragmented ? portix::Feature::kProtocolVlp : options_.protocol, request.options);
    const portix::ErrorStatus saved = portix::last_error_status();

    std::vector<Bytes> unmatched;
    bool done = false;
    if (!simulated) {
        // With no simulated device every forwarded request gets NoResponse.
        mapped->set_status(ErrorCode::NoResponse);
        done = true;
    } else if (fragmented) {
        // As the device's write path picks the VLP report kind: the short one when
        // the request fits it.
        const std::size_t short_length = simulated->vlp_report_length(frames::kVlpShortReportId);
        const std::size_t long_length = simulated->vlp_report_length(frames::kVlpLongReportId);
        if (short_length == 0 && long_length == 0) {
            // A device with neither VLP report kind cannot carry a fragmented request.
            mapped->set_status(ErrorCode::Failure);
            done = true;
        } else if (long_length == 0 ||
                   (short_length != 0 && request.frame.size() <= short_length)) {
            // Example: with short length 20 and long length 64, a 15-byte frame uses the short
            // kind and a 30-byte frame the long one; when only the short kind exists, it is used
            // whatever the frame's size.
            mapped->set_fragmentation(2, static_cast<unsigned>(short_length), 1);
        } else {
            mapped->set_fragmentation(3, static_cast<unsigned>(long_length), 1);
        }
    } else {
        mapped->set_fragmentation(1, 0, 1);
    }

    if (!done) {
        std::deque<InputReport> incoming;
        // Sends the next fragment and queues every report the wheel sends back, so reports are
        // handled in the order they arrive, across fragments.
        auto send_next = [&] {
            for (auto& r : simulated->receive(mapped->next_fragment())) {
                incoming.push_back(std::move(r));
            }
        };
        send_next();
        while (!incoming.empty()) {
            InputReport r = std::move(incoming.front());
            incoming.pop_front();
            // Example: with a 100 ms timeout, a report due after 100 ms or more is dropped
            // entirely and is not even delivered as unmatched.
            if (r.due_after.count() >= timeout_ms) {
                continue; // arrives after the attempt gave up
            }
            Bytes report = r.bytes;
            // Matching uses a padded copy; unmatched reports keep their original bytes.
            portix::pad_for_routing(report);
            // Once the answer is complete, any further report counts as unmatched.
            if (done || !mapped->matches(report)) {
                unmatched.push_back(std::move(r.bytes));
                continue;
            }
            mapped->on_response(report);
            if (mapped->response_complete()) {
                done = true;
            } else if (mapped->can_send_fragment()) {
                send_next();
            }
        }
        if (!done) {
            mapped->set_status(ErrorCode::NoResponse);
        }
    }
    // Restores the caller's last error before completion; complete_quietly then keeps completion
    // from overwriting it.
    saved.set_last_error();
    complete_quietly(*mapped);
    settle_from(mapped->response_future(), *promise);
    // Reports the device sent besides the answer reach the features afterwards.
    for (const auto& report : unmatched) {
        // Unmatched reports are injected only after the promise is settled, so the requester sees
        // its answer first.
        inject_report(report, hid_channel(report));
    }
}

// ---- features and routing ----

void FakeDevice::add_feature(const std::shared_ptr<portix::IFeature>& feature) {
    // Null features are ignored; a second feature with the same protocol kind and index replaces
    // the first.
    if (!feature) {
        return;
    }
    std::lock_guard lock(state_mutex_);
    features_[{feature->protocol_kind(), feature->feature_index()}] = feature;
}

std::shared_ptr<portix::IFeature> FakeDevice::make_feature(int feature_id, int feature_index,
                                                           int protocol_kind) {
    // The feature holds only a weak pointer to this device, and shared_from_this needs the fake to
    // be owned by a shared_ptr.
    auto feature =
        portix::Feature::create(feature_id, feature_index,
                                std::weak_ptr<portix::IDevice>(shared_from_this()), protocol_kind);
    add_feature(feature);
    return feature;
}

std::shared_ptr<portix::IFeature> FakeDevice::feature_at(std::uint32_t index,
                                                         int protocol_kind) const {
    std::lock_guard lock(state_mutex_);
    const auto it = features_.find({protocol_kind, static_cast<int>(index)});
    return it == features_.end() ? nullptr : it->second;
}

int FakeDevice::channel_protocol(portix::DeviceInterface channel) const {
    // Primary carries the device's own protocol; the two VLP collections carry VLP.
    switch (channel) {
    case portix::DeviceInterface::Primary:
        return options_.protocol;
    case portix::DeviceInterface::Secondary:
    case portix::DeviceInterface::Tertiary:
        return portix::Feature::kProtocolVlp;
    }
    // Reached only for values outside the enumerators above.
    return 0;
}

portix::IIDevice::ReportType FakeDevice::inject_report(const Bytes& report,
                                                       portix::DeviceInterface channel) {
    // Routing sees a padded copy, while Report subscribers get the report as given.
    Bytes routed = report;
    portix::pad_for_routing(routed);

    // The fake answers each request when it is made, so no report is left to
    // answer one.
    class Host final : public portix::IReportRoutingHost {
    public:
        explicit Host(const FakeDevice& device) : device_(device) {}
        std::shared_ptr<portix::IFeature> feature_at(std::uint32_t index, int kind) override {
            return device_.feature_at(index, kind);
        }
        bool answers_pending_request(const std::vector<Byte>&) override { return false; }

    private:
        const FakeDevice& device_;
    } host(*this);

    const int protocol = options_.protocol;
    // Only these three protocols are routed as feature protocols.
    const bool feature_protocol = protocol == portix::Feature::kProtocolVxp20 ||
                                  protocol == portix::Feature::kProtocolArbalest ||
                                  protocol == portix::Feature::kProtocolVlp;
    const auto route =
        portix::route_report(routed, channel_protocol(channel), feature_protocol, host);
    // The features get the report through the device's own delivery step, which
    // also decides what a hook that throws leaves behind.
    if (route.feature && route.type == Notification) {
        // Delivery goes to the feature only for notifications and unmatched replies; other route
        // types reach the Report subscribers alone.
        portix::deliver_feature_report(route.feature, routed);
    } else if (route.feature && route.type == Unmatched) {
        portix::deliver_unexpected_response(route.feature, routed);
    }
    const ReportType type = route.type;
    // Every injected report is published with its route type, whether or not a feature received
    // it.
    Producer<IIDevice::Report>::notify(
        [report, type](IIDevice::Report* s) {
            s->onReport(report, 0, static_cast<unsigned>(report.size()), type);
        },
        "Device::Report::onReport");
    return type;
}

void FakeDevice::inject_notification(std::uint8_t feature_index, std::uint8_t event,
                                     const Bytes& payload) {
    // The frame is built by frames and routed on inject_report's default channel.
    inject_report(frames::make_notification(feature_index, event, payload));
}

void FakeDevice::inject_unexpected_response(std::uint8_t feature_index, std::uint8_t function,
                                            std::uint8_t software_id, const Bytes& payload) {
    inject_report(frames::make_foreign_reply(feature_index, function, software_id, payload));
}

void FakeDevice::pump_unsolicited() {
    std::shared_ptr<SimulatedVxpDevice> simulated;
    {
        std::lock_guard lock(state_mutex_);
        simulated = simulated_;
    }
    if (!simulated) {
        return;
    }
    // Takes every unsolicited report the wheel has queued and routes each on the channel its
    // report id belongs to.
    for (const auto& report : simulated->take_unsolicited()) {
        inject_report(report.bytes, hid_channel(report.bytes));
    }
}

// ---- record and knobs ----

std::vector<RecordedRequest> FakeDevice::requests() const {
    std::lock_guard lock(state_mutex_);
    // Returns a copy, so a test can read it while requests keep arriving.
    return requests_;
}

std::vector<Bytes> FakeDevice::frames() const {
    std::lock_guard lock(state_mutex_);
    std::vector<Bytes> result;
    for (const auto& r : requests_) {
        result.push_back(r.frame);
    }
    return result;
}

void FakeDevice::clear_requests() {
    std::lock_guard lock(state_mutex_);
    requests_.clear();
}

std::vector<std::shared_ptr<portix::IFeature>> FakeDevice::configured_features() const {
    std::lock_guard lock(state_mutex_);
    return configured_;
}

std::vector<std::shared_ptr<portix::IFeature>> FakeDevice::set_configured_calls() const {
    std::lock_guard lock(state_mutex_);
    return set_configured_calls_;
}

void FakeDevice::set_software_id(int software_id) {
    std::lock_guard lock(state_mutex_);
    // Only the low four bits are kept: 0x1A becomes 0x0A.
    software_id_ = software_id & 0x0F;
}

void FakeDevice::set_product_id(int product_id) {
    std::lock_guard lock(state_mutex_);
    product_id_ = product_id;
}

void FakeDevice::set_configuration_handling(bool enabled) {
    std::lock_guard lock(state_mutex_);
    configuration_handling_ = enabled;
}

void FakeDevice::set_configured_result(bool result) {
    std::lock_guard lock(state_mutex_);
    configured_result_ = result;
}

int FakeDevice::response_timeout_ms() const {
    std::lock_guard lock(state_mutex_);
    return response_timeout_ms_;
}

// ---- portix::IDevice: what features use ----

int FakeDevice::software_id() {
    std::lock_guard lock(state_mutex_);
    return software_id_;
}

int FakeDevice::product_id() {
    std::lock_guard lock(state_mutex_);
    return product_id_;
}

ByteFuture FakeDevice::request_async(const std::vector<Byte>& request, int cache_mode,
                                     std::vector<std::uint32_t> match_positions,
                                     portix::RequestCheck check, int priority, unsigned options) {
    RecordedRequest recorded;
    recorded.frame = request;
    recorded.cache_mode = cache_mode;
    recorded.match_positions = std::move(match_positions);
    recorded.has_check = static_cast<bool>(check);
    recorded.check = std::move(check);
    recorded.priority = priority;
    recorded.options = options;
    {
        std::lock_guard lock(state_mutex_);
        requests_.push_back(recorded);
        // Requests are recorded before the closed check, so the requests of a closed device still
        // show up in the record and fail with DeviceRemoved.
        if (closed_) {
            return failed<std::vector<Byte>>(ErrorCode::DeviceRemoved);
        }
    }
    auto promise = std::make_shared<BytePromise>();
    ByteFuture result = promise->get_future();
    // Called after the lock is released, because next_outcome and settle lock the same mutex.
    settle(recorded, next_outcome(recorded), promise);
    return result;
}

portix::future<void> FakeDevice::send_async(const std::vector<Byte>& frame) {
    RecordedRequest recorded;
    recorded.frame = frame;
    recorded.options = is_vlp_frame(frame) ? 9u : 1u;
    recorded.via_send_async = true;
    std::shared_ptr<SimulatedVxpDevice> simulated;
    {
        std::lock_guard lock(state_mutex_);
        requests_.push_back(recorded);
        if (closed_) {
            // Like request_async, a send to a closed device is recorded and fails with
            // DeviceRemoved.
            return failed<void>(ErrorCode::DeviceRemoved);
        }
        simulated = simulated_;
    }
    if (simulated) {
        // Nobody waits for the answer: it arrives as an unmatched report.
        for (const auto& r : simulated->receive(frame)) {
            inject_report(r.bytes, hid_channel(r.bytes));
        }
    }
    // Succeeds whether or not a simulated device is attached.
    return portix::make_ready_future();
}

portix::future<void> FakeDevice::send_monitored_async(std::vector<Byte> frame,
                                                      bool /*initialise_first*/) {
    // The initialise_first flag is ignored; this behaves exactly like send_async.
    return send_async(frame);
}

bool FakeDevice::request(const std::vector<Byte>& request, std::vector<Byte>& response,
                         int cache_mode, std::vector<std::uint32_t> match_positions) {
    // The success flag comes from the thread's last error status after sync_get returns, not from
    // the response bytes.
    response =
        portix::sync_get(request_async(request, cache_mode, std::move(match_positions), {}, 0, 0));
    return portix::last_error_status().code == ErrorCode::Success;
}

void FakeDevice::cancel_pending() {
    std::deque<Held> held;
    {
        std::lock_guard lock(state_mutex_);
        // Same as the destructor, except held requests fail with Abandoned.
        held.swap(held_);
    }
    for (auto& h : held) {
        h.promise->set_exception(
            portix::make_exception_ptr_from_status(portix::ErrorStatus(ErrorCode::Abandoned)));
    }
}

bool FakeDevice::set_configured(std::shared_ptr<portix::IFeature> feature) {
    std::lock_guard lock(state_mutex_);
    // Every call is recorded, refused ones included.
    set_configured_calls_.push_back(feature);
    if (!configured_result_) {
        return false;
    }
    // Stored only while configuration handling is on, and each feature only once.
    if (configuration_handling_ &&
        std::find(configured_.begin(), configured_.end(), feature) == configured_.end()) {
        configured_.push_back(std::move(feature));
    }
    return true;
}

portix::future<void> FakeDevice::set_configured_async(std::shared_ptr<portix::IFeature> feature) {
    if (!set_configured(std::move(feature))) {
        // A refused configuration becomes a failed future with Failure.
        return failed<void>(ErrorCode::Failure);
    }
    return portix::make_ready_future();
}

bool FakeDevice::has_configuration() {
    std::lock_guard lock(state_mutex_);
    // True only while handling is on and at least one feature is configured.
    return configuration_handling_ && !configured_.empty();
}

void FakeDevice::set_response_timeout(int ms) {
    std::lock_guard lock(state_mutex_);
    response_timeout_ms_ = ms;
}

int FakeDevice::protocol() {
    return options_.protocol;
}

int FakeDevice::parameter_capacity(int report_kind) {
    // Kind 1 has a fixed long payload length; kinds 2 and 3 have the wheel's VLP report length
    // minus four header bytes. Example: a report length of 20 gives 16; lengths of 4 or less, or a
    // missing wheel, give 0.
    if (report_kind == 1) {
        return static_cast<int>(frames::kLongPayloadLength);
    }
    std::shared_ptr<SimulatedVxpDevice> simulated;
    {
        std::lock_guard lock(state_mutex_);
        simulated = simulated_;
    }
    if (!simulated || (report_kind != 2 && report_kind != 3)) {
        return 0;
    }
    const std::size_t length = simulated->vlp_report_length(
        report_kind == 2 ? frames::kVlpShortReportId : frames::kVlpLongReportId);
    return length > 4 ? static_cast<int>(length - 4) : 0;
}

// Lookups answer from the features added to the fake; nothing is discovered.

portix::future<std::shared_ptr<portix::IFeature>>
FakeDevice::feature_by_id_async(unsigned feature_id, int kind) {
    if (auto f = feature_by_id(feature_id, kind)) {
        return portix::make_ready_future(f);
    }
    return failed<std::shared_ptr<portix::IFeature>>(ErrorCode::FeatureNotPresent);
}

portix::future<std::shared_ptr<portix::IFeature>>
FakeDevice::feature_by_index_async(unsigned feature_index, int kind) {
    if (auto f = feature_by_index(feature_index, kind)) {
        return portix::make_ready_future(f);
    }
    return failed<std::shared_ptr<portix::IFeature>>(ErrorCode::FeatureNotPresent);
}

portix::future<std::shared_ptr<portix::IFeature>>
FakeDevice::feature_by_type_async(const std::type_info& type, int kind) {
    // Kind 1 means every kind from 3 to 5; any other kind only tries itself. Example: kind 4
    // checks only feature ids registered for kind 4.
    for (int k : {3, 4, 5}) {
        if (kind != 1 && kind != k) {
            continue;
        }
        try {
            // An unregistered type throws PortixException here; that kind is skipped and the
            // search moves on.
            if (auto f = feature_by_id(portix::Feature::feature_id_for_type(k, type), k)) {
                return portix::make_ready_future(f);
            }
        } catch (const portix::PortixException&) {
            // not registered for this kind
        }
    }
    return failed<std::shared_ptr<portix::IFeature>>(ErrorCode::FeatureNotPresent);
}

portix::future<unsigned> FakeDevice::feature_count_async(int kind) {
    return portix::make_ready_future(feature_count(kind));
}

std::shared_ptr<portix::IFeature> FakeDevice::feature_by_id(unsigned feature_id, int kind) {
    std::lock_guard lock(state_mutex_);
    for (const auto& [key, f] : features_) {
        // Kind 1 matches every protocol kind; the first match in the map's key order wins.
        if ((kind == 1 || key.first == kind) &&
            static_cast<unsigned>(f->feature_id()) == feature_id) {
            return f;
        }
    }
    return nullptr;
}

std::shared_ptr<portix::IFeature> FakeDevice::feature_by_index(unsigned feature_index, int kind) {
    std::lock_guard lock(state_mutex_);
    for (const auto& [key, f] : features_) {
        if ((kind == 1 || key.first == kind) &&
            static_cast<unsigned>(key.second) == feature_index) {
            return f;
        }
    }
    return nullptr;
}

unsigned FakeDevice::feature_count(int kind) {
    std::lock_guard lock(state_mutex_);
    return static_cast<unsigned>(
        std::count_if(features_.begin(), features_.end(),
                      [kind](const auto& e) { return kind == 1 || e.first.first == kind; }));
}

std::vector<std::shared_ptr<portix::IFeature>> FakeDevice::features() {
    return known_features();
}

portix::future<std::vector<std::shared_ptr<portix::IFeature>>> FakeDevice::features_async() {
    return portix::make_ready_future(known_features());
}

std::vector<std::shared_ptr<portix::IFeature>> FakeDevice::known_features() {
    std::lock_guard lock(state_mutex_);
    std::vector<std::shared_ptr<portix::IFeature>> result;
    for (const auto& [key, f] : features_) {
        result.push_back(f);
    }
    return result;
}

// ---- portix::IDevice: neutral defaults ----

void FakeDevice::init(std::shared_ptr<portix::IDeviceManager> /*manager*/) {}

void FakeDevice::close() {
    std::lock_guard lock(state_mutex_);
    // Closing only sets the flag: held requests stay held, and later requests are recorded and
    // then fail.
    closed_ = true;
}

bool FakeDevice::connected() {
    // Connected until close is called.
    return !is_closed();
}

portix::future<bool> FakeDevice::connected_async() {
    return portix::make_ready_future(connected());
}

bool FakeDevice::is_unresponsive() {
    return false;
}

std::uint64_t FakeDevice::transport_reserved() {
    return 0;
}

void FakeDevice::set_retry_policy(int, int, unsigned) {}

bool FakeDevice::is_closed() {
    std::lock_guard lock(state_mutex_);
    return closed_;
}

int FakeDevice::connection_type() {
    return 0;
}

int FakeDevice::connection_kind() {
    return 0;
}

int FakeDevice::device_index() {
    return 0xFF;
}

std::shared_ptr<portix::IReceiver> FakeDevice::receiver() {
    return nullptr;
}

portix::future<std::shared_ptr<portix::IReceiver>> FakeDevice::receiver_async() {
    return portix::make_ready_future(std::shared_ptr<portix::IReceiver>());
}

std::string FakeDevice::hardware_id() {
    return "fake-device";
}

std::vector<std::string> FakeDevice::paths() {
    return {};
}

portix::future<std::vector<std::string>> FakeDevice::paths_async() {
    return portix::make_ready_future(std::vector<std::string>());
}

std::string FakeDevice::name() {
    return "Fake Device";
}

portix::future<std::string> FakeDevice::name_async() {
    return portix::make_ready_future(std::string("Fake Device"));
}

unsigned FakeDevice::activity() {
    return 0;
}

portix::future<unsigned> FakeDevice::activity_async() {
    return portix::make_ready_future(0u);
}

bool FakeDevice::device_shutdown() {
    return true;
}

portix::future<void> FakeDevice::device_shutdown_async() {
    return portix::make_ready_future();
}

bool FakeDevice::forget(const char* /*what*/) {
    return true;
}

portix::future<void> FakeDevice::forget_async(const char* /*what*/) {
    return portix::make_ready_future();
}

std::weak_ptr<portix::IDeviceManager> FakeDevice::manager() {
    return {};
}

void* FakeDevice::handle() {
    return nullptr;
}

portix::future<void*> FakeDevice::handle_async() {
    return portix::make_ready_future(static_cast<void*>(nullptr));
}

void FakeDevice::recheck_connection() {}

portix::future<void> FakeDevice::examine_configuration_async() {
    return portix::make_ready_future();
}

portix::future<portix::BleArcPairing::Info> FakeDevice::ble_arc_pairing_info_async() {
    return failed<portix::BleArcPairing::Info>(ErrorCode::Failure);
}

portix::future<portix::PairingInfo> FakeDevice::pairing_info_async() {
    return failed<portix::PairingInfo>(ErrorCode::Failure);
}

bool FakeDevice::is_receiver() {
    return false;
}
bool FakeDevice::has_receiver() {
    return false;
}
bool FakeDevice::is_receiver_kind0() {
    return false;
}
bool FakeDevice::behind_receiver_kind0() {
    return false;
}
bool FakeDevice::is_receiver_kind1() {
    return false;
}
bool FakeDevice::behind_receiver_kind1() {
    return false;
}
bool FakeDevice::is_receiver_kind2() {
    return false;
}
bool FakeDevice::behind_receiver_kind2() {
    return false;
}

std::shared_ptr<portix::IAccessoryBus> FakeDevice::become_accessory_bus() {
    return nullptr;
}

void FakeDevice::remove_accessory_bus() {}

std::shared_ptr<portix::IAccessoryBus> FakeDevice::accessory_bus() {
    return nullptr;
}

std::shared_ptr<portix::IReceiver> FakeDevice::as_receiver() {
    return nullptr;
}

void FakeDevice::set_delay_connect(int, bool) {}

bool FakeDevice::delay_connect(int) {
    return false;
}

} // namespace ffbtest
