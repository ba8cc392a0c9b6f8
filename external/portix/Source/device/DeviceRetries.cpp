// The attempt loop around a transmission: pings, back-off, the firmware check,
// closing handles, hardware resets and the unresponsive state.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "device/DeviceRequest.hpp"
#include "device/PerformanceCounter.hpp"
#include "features/framework/Feature.hpp"

#include <chrono>

namespace portix {

namespace {

// Renders the low 16 bits of value as exactly four uppercase hex digits, writing the lowest nibble
// into the last character; higher bits are dropped. For example, 0x1A gives "001A" and 0x12345
// gives "2345".
std::string hex4_upper(int value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int i = 0; i < 4; ++i) {
        out[std::size_t(3 - i)] = digits[(value >> (4 * i)) & 0x0F];
    }
    return out;
}

} // namespace

void Device::send_sentry(int severity, int category, const std::string& text, bool flagged) {
    // The host outlives its devices: it is the manager that owns them.
    host_->sentry_event(severity, category, text, flagged);
}

void Device::buffered_response_detected() {
    send_sentry(3, 3, "buffered response detected with timeout", true);
}

// Callers in this file post this as a transport job. The retry policy gets the current counter in
// nanoseconds and the reset action, and decides with them whether the transport's hardware reset
// runs.
void Device::hardware_reset_on_jobqueue() {
    retry_.reset_hardware(performance_counter_ns(),
                          [this] { return transport_->hardware_reset(); });
}

// The posted job holds only a weak reference, so a queued close does not keep the device alive; if
// the device is gone when the job runs, nothing is closed. The write thread blocks on the channel
// until the job has finished.
void Device::close_handles_and_wait() {
    std::weak_ptr<Device> weak = weak_from_this();
    auto closed = post_transport_job(
        [weak] {
            if (auto device = weak.lock()) {
                device->transport_->close();
            }
        },
        "close_handles_on_jobqueue");
    channel_->wait_for_write(std::move(closed));
}

void Device::become_unresponsive() {
    // Set before subscribers hear of it, so that process_request fails later requests at once with
    // NoResponse.
    unresponsive_.store(true);
    auto self = shared_from_this();
    Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onUnresponsive(self); },
                                        "Device::Connect::onUnresponsive");
    // The recheck timer starts only when the policy yields a delay and the timer exists.
    if (const auto recheck_ms = retry_.next_recheck_ms();
        recheck_ms && timers_[kUnresponsiveTimer]) {
        timers_[kUnresponsiveTimer]->start(*recheck_ms);
    }
}

// Returns Go without sending when no ping is owed for this class or the device lacks the feature
// protocol. Otherwise it sends a ping with a chosen software id and a random byte, in the VLP
// protocol for VLP requests. A Vxp20Busy failure counts as an answer when busy retry is on. An
// unanswered ping is judged by failed_check.
Device::RoundStep Device::ping_step(const std::shared_ptr<DeviceRequest>& request,
                                    RetryPolicy::Run& run, RetryPolicy::RequestClass cls,
                                    bool busy_retry) {
    if (!retry_.take_ping(cls) || !feature_table_.has_feature_protocol()) {
        return RoundStep::Go;
    }
    const int kind =
        cls == RetryPolicy::RequestClass::Vlp ? Feature::kProtocolVlp : feature_table_.protocol();
    const int ping_byte = random_between(16, 255);
    auto ping = DeviceRequest::make_ping(software_id_.choose(), ping_byte, kind);
    ping->set_pre_write_hook(true);
    transmitter_.transmit(ping);
    bool answered = ping->error_from_response();
    const ErrorCode error = last_error_status().code;
    if (!answered && busy_retry && error == ErrorCode::Vxp20Busy) {
        answered = true;
    }
    if (answered) {
        // Asked again meanwhile (a software-id conflict): ping once more.
        return retry_.ping_asked(cls) ? RoundStep::NextRound : RoundStep::Go;
    }
    return failed_check(request, run, cls, error);
}

Device::RoundStep Device::firmware_step(const std::shared_ptr<DeviceRequest>& request,
                                        RetryPolicy::Run& run, RetryPolicy::RequestClass cls,
                                        bool busy_retry) {
    // VLP requests skip the firmware check entirely.
    if (cls == RetryPolicy::RequestClass::Vlp || check_firmware_unchanged()) {
        return RoundStep::Go;
    }
    const ErrorCode error = last_error_status().code;
    if (error == ErrorCode::Vxp20Busy && busy_retry) {
        return RoundStep::Go;
    }
    return failed_check(request, run, cls, error);
}

// A non-retryable error is stored on the request and ends the loop as Failed. A retryable one asks
// for a ping before the next round and counts as a failure in this run.
Device::RoundStep Device::failed_check(const std::shared_ptr<DeviceRequest>& request,
                                       RetryPolicy::Run& run, RetryPolicy::RequestClass cls,
                                       ErrorCode error) {
    if (!RetryPolicy::is_retryable(error)) {
        request->store_last_error();
        return RoundStep::Failed;
    }
    retry_.ask_ping(cls);
    run.count_failure(error);
    return RoundStep::NextRound;
}

Device::RoundStep Device::send_step(const std::shared_ptr<DeviceRequest>& request,
                                    RetryPolicy::Run& run, RetryPolicy::RequestClass cls,
                                    bool busy_retry) {
    // A request with no bytes sends nothing and finishes as Done.
    if (request->request_bytes().empty()) {
        return RoundStep::Done;
    }
    if (feature_table_.has_feature_protocol()) {
        request->set_software_id(software_id());
    }
    request->set_pre_write_hook(true);
    transmitter_.transmit(request);
    // A true result is the success path: mode 1 stores the reply in the cache, and two or more
    // silent rounds before it are reported as a recovery.
    if (request->error_from_response()) {
        if (request->cache_mode() == 1) {
            cache_store(request);
        }
        if (run.silent() >= 2) {
            send_sentry(3, 1,
                        "device pid 0x" + hex4_upper(product_id_) + " after " +
                            std::to_string(run.silent()) + " no response, recovered" +
                            firmware_.suffix(),
                        false);
        }
        return RoundStep::Done;
    }
    if ((request->options() & kOptionNoRetry) != 0) {
        return RoundStep::Failed;
    }
    const ErrorCode error = last_error_status().code;
    if (error == ErrorCode::Vxp20Busy && busy_retry) {
        // A busy device counts as an attempt, not as a failure.
        run.count_attempt();
        // Each retry clears the status, so the request's final outcome reflects only its last
        // attempt.
        request->clear_status();
        return RoundStep::NextRound;
    }
    if (RetryPolicy::is_retryable(error)) {
        retry_.ask_ping(cls);
        if (error == ErrorCode::NoResponse) {
            // A silent device also gets its firmware rechecked before a later send.
            arm_firmware_check();
        }
        run.count_failure(error);
        request->clear_status();
        return RoundStep::NextRound;
    }
    // A function the device does not know is the caller's mistake, not a
    // failure of the device.
    if (error != ErrorCode::Vxp20InvalidFunctionId) {
        // Any other error ends the request as Done, with that error kept in its status.
        request_failed_.store(true);
    }
    return RoundStep::Done;
}

// Requests marked fragmented take the VLP retry class. Each round can post a hardware reset, give
// up as unresponsive or suspended, close handles after silence, and back off. It then chains the
// ping, firmware and send steps, each running only if the one before returned Go. Done or Failed
// finishes the request. Running out of rounds or attempts ends with NoResponse.
void Device::attempt_loop(const std::shared_ptr<DeviceRequest>& request) {
    const auto cls = (request->options() & kOptionFragmented) != 0
                         ? RetryPolicy::RequestClass::Vlp
                         : RetryPolicy::RequestClass::Normal;
    const bool busy_retry = host_->config_value(ConfigItem::BusyRetry);
    // Overwrites the request's status, marks the device as having a failed request and completes
    // the promise.
    auto fail = [&](ErrorCode code) {
        request->set_status(code);
        request_failed_.store(true);
        finish_request(request);
    };

    // A ping is asked before the first round for kOptionPingFirst, or for normal requests while
    // the transmitter is in buffered-response mode.
    if ((request->options() & kOptionPingFirst) != 0 ||
        (transmitter_.buffered_response_mode() && cls == RetryPolicy::RequestClass::Normal)) {
        retry_.ask_ping(cls);
    }
    RetryPolicy::Run run(retry_, cls);
    // A negative retry limit sends nothing: the request fails at once with NoResponse.
    if (retry_.max_retries() >= 0) {
        while (run.next_round()) {
            if (run.wants_hardware_reset()) {
                std::weak_ptr<Device> weak = weak_from_this();
                post_transport_job(
                    [weak] {
                        if (auto device = weak.lock()) {
                            device->hardware_reset_on_jobqueue();
                        }
                    },
                    "hardware_reset_on_jobqueue")
                    .ignore();
            }
            if (run.unresponsive()) {
                // Without rechecks the device never counts as unresponsive.
                if (retry_.interval_cap_s() != 0) {
                    become_unresponsive();
                }
                request->set_status(ErrorCode::NoResponse);
                finish_request(request);
                return;
            }
            // The very first round still runs while suspended. Once any silent round or attempt
            // has been counted, the request fails with Suspending.
            if (suspended_.load() && run.silent() + run.attempt() > 0) {
                fail(ErrorCode::Suspending);
                return;
            }
            if (run.silent() >= 2) {
                send_sentry(3, 1,
                            "device pid 0x" + hex4_upper(product_id_) + " after " +
                                std::to_string(run.silent()) + " no response, closing handles" +
                                firmware_.suffix(),
                            false);
                // Waits for the transport to be closed before this round's writes go out.
                close_handles_and_wait();
            }
            // The back-off is cleared for the class once waited, so one request for it yields one
            // wait. The wait length comes from back_off_ms(run.attempt()), with transport_down_
            // passed as the wait's condition.
            if (retry_.back_off_asked(cls)) {
                channel_->back_off(
                    std::chrono::milliseconds(RetryPolicy::back_off_ms(run.attempt())),
                    [this] { return transport_down_.load(); });
                retry_.clear_back_off(cls);
            }
            auto step = ping_step(request, run, cls, busy_retry);
            if (step == RoundStep::Go) {
                step = firmware_step(request, run, cls, busy_retry);
            }
            if (step == RoundStep::Go) {
                step = send_step(request, run, cls, busy_retry);
            }
            // Done steps set request_failed_ only where send_step did so itself.
            if (step == RoundStep::Failed) {
                request_failed_.store(true);
            }
            if (step == RoundStep::Failed || step == RoundStep::Done) {
                finish_request(request);
                return;
            }
            // A NextRound with no attempts left leaves the loop for the final NoResponse.
            if (run.out_of_attempts()) {
                break;
            }
        }
    }
    fail(ErrorCode::NoResponse);
}

} // namespace portix
