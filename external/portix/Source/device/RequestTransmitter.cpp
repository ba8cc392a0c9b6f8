#include "device/RequestTransmitter.hpp"

#include "device/DeviceRequest.hpp"
#include "device/IRequestTransmitterHost.hpp"
#include "device/RequestChannel.hpp"
#include "device/interfaces/IHardwareDevice.hpp"

#include <algorithm>
#include <chrono>

namespace portix {

RequestTransmitter::RequestTransmitter(IRequestTransmitterHost& host,
                                       std::shared_ptr<IHardwareDevice> transport,
                                       RequestChannel& channel, unsigned fragment_window,
                                       bool late_response_tracking)
    : host_(host), transport_(std::move(transport)), channel_(channel),
      fragment_window_(fragment_window), late_response_tracking_(late_response_tracking),
      request_mutex_(channel.request_mutex()), response_condition_(channel.response_condition()) {}

void RequestTransmitter::transmit(const std::shared_ptr<DeviceRequest>& request) {
    // Every transmission is reported sent, even one refused at once.
    const auto refusal = admission_refusal(*request);
    host_.report_command_sent(request->request_bytes());
    if (refusal != ErrorCode::Success) {
        fail(*request, refusal);
        return;
    }
    const auto process_turn = take_interprocess_lock();
    if (process_turn.refusal != ErrorCode::Success) {
        fail(*request, process_turn.refusal);
        return;
    }
    std::unique_lock lock(request_mutex_);
    const auto device = host_.transmit_conditions();
    if (refuse_when_gone(*request, lock, device) ||
        refuse_on_software_id_conflict(*request, lock, device)) {
        return;
    }
    open_response_window(request);
    const auto reply = send_frames_and_await_reply(request, lock, device.software_id);
    const auto outcome = settle(request, reply);
    // Failures are reported without the mutex: a command monitor may call back
    // into the device (cancel_pending, close), which takes it.
    lock.unlock();
    report_outcome(*request, outcome);
}

ErrorCode RequestTransmitter::admission_refusal(DeviceRequest& request) {
    const auto device = host_.transmit_conditions();
    if (device.transport_unavailable()) {
        return device.unavailable_code();
    }
    return choose_fragmentation(request);
}

// A normal request goes in one report of type 1; a fragmented one in the
// transport's larger report kinds, the smaller one when the request fits it.
ErrorCode RequestTransmitter::choose_fragmentation(DeviceRequest& request) {
    if ((request.options() & kOptionFragmented) == 0) {
        request.set_fragmentation(1, 0, 1);
        return ErrorCode::Success;
    }
    const auto lengths = transport_->report_lengths();
    const auto kind2 = lengths.find(2);
    const auto kind3 = lengths.find(3);
    if (kind2 == lengths.end() && kind3 == lengths.end()) {
        return ErrorCode::Failure;
    }
    int kind = 2;
    int length = 0;
    if (kind2 == lengths.end()) {
        kind = 3;
        length = kind3->second;
    } else if (kind3 == lengths.end()) {
        length = kind2->second;
    } else if (int(request.request_bytes().size()) > kind2->second) {
        kind = 3;
        length = kind3->second;
    } else {
        length = kind2->second;
    }
    request.set_fragmentation(kind, unsigned(std::max(length, 0)), fragment_window_);
    return ErrorCode::Success;
}

// Held for the whole transmission; the lock object lives only while its option is on.
// Another program may hold it for long: a close (which joins this thread) or a
// lost transport ends the wait, and the transmission is then refused with what
// ended it, even when the transport is back by now: it would go out without the lock.
RequestTransmitter::InterprocessTurn RequestTransmitter::take_interprocess_lock() {
    InterprocessTurn turn;
    if (!host_.interprocess_lock_wanted()) {
        interprocess_lock_.reset();
        return turn;
    }
    if (!interprocess_lock_) {
        interprocess_lock_ = std::make_unique<interprocess_mutex>(transport_->id(), 15, false);
    }
    const bool went_on = interprocess_lock_->lock_unless([this, &turn] {
        const auto device = host_.transmit_conditions();
        if (!device.refused()) {
            return false;
        }
        turn.refusal = device.unavailable_code();
        return true;
    });
    if (went_on) {
        turn.lock = std::unique_lock<interprocess_mutex>(*interprocess_lock_, std::adopt_lock);
    }
    return turn;
}

// Asked again under the request lock, the lock drop_pending takes: a close or a
// lost transport since the admission is either seen here or finds the request
// pending and ends its reply wait. Without this a close between the two would
// leave the wait to its whole time-out, its frame posted to a job queue that is
// busy with the close.
bool RequestTransmitter::refuse_when_gone(DeviceRequest& request,
                                          std::unique_lock<slim_mutex>& lock,
                                          const TransmitConditions& device) {
    if (!device.refused()) {
        return false;
    }
    lock.unlock();
    fail(request, device.unavailable_code());
    return true;
}

bool RequestTransmitter::refuse_on_software_id_conflict(DeviceRequest& request,
                                                        std::unique_lock<slim_mutex>& lock,
                                                        const TransmitConditions& device) {
    if (!device.software_id_conflict) {
        return false;
    }
    lock.unlock();
    fail(request, ErrorCode::SwidConflict, unsigned(device.software_id));
    return true;
}

void RequestTransmitter::open_response_window(const std::shared_ptr<DeviceRequest>& request) {
    if (request->pre_write_hook()) {
        transport_->prepare_request();
    }
    response_window_open_ = true;
    pending_ = request;
    late_response_seen_.store(false);
    channel_.clear_write_failed_locked();
}

RequestTransmitter::Reply
RequestTransmitter::send_frames_and_await_reply(const std::shared_ptr<DeviceRequest>& request,
                                                std::unique_lock<slim_mutex>& lock,
                                                int software_id) {
    const bool fragmented = (request->options() & kOptionFragmented) != 0;
    const std::size_t window = std::max(1u, request->fragment_window());
    auto reply = Reply::Silent;
    // The routing opens the window again when an acknowledgement lets the next fragment go.
    while (response_window_open_) {
        if (!send_next_frame(request, lock, window)) {
            return Reply::WriteFailed;
        }
        if (request->can_send_fragment()) {
            continue;
        }
        response_window_open_ = false;
        if (buffered_response_mode_.load() && !fragmented) {
            send_flush(lock, software_id);
        }
        reply = await_reply(request, lock);
        if (reply == Reply::WriteFailed || reply == Reply::NotExpected) {
            return reply;
        }
    }
    if (!drain_writes(request, lock, 0)) {
        return Reply::WriteFailed;
    }
    return reply;
}

// Keeps at most the fragment window of frames in flight.
bool RequestTransmitter::send_next_frame(const std::shared_ptr<DeviceRequest>& request,
                                         std::unique_lock<slim_mutex>& lock, std::size_t window) {
    if (!drain_writes(request, lock, window - 1)) {
        return false;
    }
    auto fragment = request->next_fragment();
    const int report_type = request->report_type();
    // The write may go out on this thread; the transport and a command
    // monitor it reports to must be free to deliver replies meanwhile.
    lock.unlock();
    auto write =
        channel_.watch_write(host_.write_on_jobqueue(std::move(fragment), true, report_type), true);
    lock.lock();
    outstanding_writes_.push_back(std::move(write));
    return true;
}

// A receiver that buffers responses releases ours on this frame, which carries
// the software id the request went out with; its write is not waited for.
void RequestTransmitter::send_flush(std::unique_lock<slim_mutex>& lock, int software_id) {
    std::vector<Byte> flush{0x00, 0x00, 0x00, Byte(0x10 | software_id), 0x00, 0x00, 0x00};
    lock.unlock();
    host_.write_on_jobqueue(std::move(flush), false, 1).ignore();
    lock.lock();
}

RequestTransmitter::Reply
RequestTransmitter::await_reply(const std::shared_ptr<DeviceRequest>& request,
                                std::unique_lock<slim_mutex>& lock) {
    const bool response_expected = (request->options() & kOptionNoResponse) == 0;
    const auto timeout = std::chrono::milliseconds(response_timeout_ms_.load());
    auto deadline = std::chrono::steady_clock::now() + timeout;
    if (!request->has_more_fragments()) {
        if (response_expected) {
            // The transport usually confirms the last write and delivers
            // the reply back to back: one wait, woken by the reply (or a
            // failed write), serves both.
            response_condition_.wait_until(lock, deadline, [this] {
                return !pending_ || response_window_open_ || channel_.write_failed_locked();
            });
        }
        if (!drain_writes(request, lock, 0)) {
            return Reply::WriteFailed;
        }
        if (!response_expected) {
            request->set_response({});
            pending_.reset();
            return Reply::NotExpected;
        }
        // The reply has its whole time-out from the writes' confirmation.
        deadline = writes_settled_at_ + timeout;
    }
    const bool answered = response_condition_.wait_until(
        lock, deadline, [this] { return !pending_ || response_window_open_; });
    return answered ? Reply::Answered : Reply::Silent;
}

// Under the request lock. A failed write already gave the request its status,
// and a request that expects no reply has its empty one.
RequestTransmitter::Outcome
RequestTransmitter::settle(const std::shared_ptr<DeviceRequest>& request, Reply reply) {
    Outcome outcome;
    if (reply == Reply::WriteFailed || reply == Reply::NotExpected) {
        return outcome;
    }
    last_sent_ = request;
    if (reply == Reply::Silent) {
        pending_.reset();
    }
    const auto device = host_.transmit_conditions();
    if (cancelled_.load()) {
        outcome.failure = ErrorCode::Abandoned;
    } else if (device.closed || device.transport_down) {
        // Closed under it (the device was removed), its close also took the
        // transport down, which is not the reason: DeviceRemoved.
        outcome.failure = device.unavailable_code();
    } else if (reply == Reply::Silent) {
        outcome.buffered_responses_detected = late_response_seen_.load();
        if (outcome.buffered_responses_detected) {
            buffered_response_mode_.store(true);
        }
        transport_recheck_.store(true);
        outcome.failure = ErrorCode::NoResponse;
    }
    return outcome;
}

void RequestTransmitter::report_outcome(DeviceRequest& request, const Outcome& outcome) {
    if (outcome.buffered_responses_detected) {
        host_.buffered_response_detected();
    }
    if (outcome.failure != ErrorCode::Success) {
        fail(request, outcome.failure);
    }
}

void RequestTransmitter::fail(DeviceRequest& request, ErrorCode code, unsigned system_error) {
    host_.report_command_failed(unsigned(code), system_error);
    request.set_status(code);
}

bool RequestTransmitter::drain_writes(const std::shared_ptr<DeviceRequest>& request,
                                      std::unique_lock<slim_mutex>& lock, std::size_t n) {
    bool ok = true;
    while (outstanding_writes_.size() > n) {
        auto write = std::move(outstanding_writes_.front());
        outstanding_writes_.pop_front();
        lock.unlock();
        const bool written = channel_.wait_for_write(write);
        if (!written) {
            host_.report_command_failed_from_last_error();
        }
        lock.lock();
        if (written && write->settled_at > writes_settled_at_) {
            writes_settled_at_ = write->settled_at;
        }
        if (!written && ok) {
            request->store_last_error();
            ok = false;
        }
    }
    if (!ok) {
        pending_.reset();
        transport_recheck_.store(true);
    }
    return ok;
}

bool RequestTransmitter::on_input(const std::vector<Byte>& report, unsigned os_error) {
    std::unique_lock lock(request_mutex_);
    if (!pending_ || !pending_->matches(report)) {
        if (pending_ && late_response_tracking_ && !buffered_response_mode_.load() && last_sent_ &&
            last_sent_->matches(report)) {
            late_response_seen_.store(true);
        }
        return false;
    }
    transport_->acknowledge_response(transport_->response_token());
    auto request = pending_;
    request->on_response(report);
    if (request->can_send_fragment()) {
        response_window_open_ = true;
        lock.unlock();
        response_condition_.notify_all();
        return true;
    }
    if (!request->response_complete()) {
        return true;
    }
    // Copied while the write thread still waits for the mutex.
    auto response = request->response();
    pending_.reset();
    lock.unlock();
    response_condition_.notify_all();
    // Published only now: a subscriber may call back into the device
    // (cancel_pending, close), which takes the request mutex.
    host_.publish_response(response, os_error);
    return true;
}

bool RequestTransmitter::last_sent_matches(const std::vector<Byte>& report) {
    std::lock_guard lock(request_mutex_);
    return last_sent_ && last_sent_->matches(report);
}

void RequestTransmitter::cancel_pending() {
    cancelled_.store(true);
    drop_pending();
}

void RequestTransmitter::drop_pending() {
    {
        std::lock_guard lock(request_mutex_);
        pending_.reset();
        last_sent_.reset();
    }
    response_condition_.notify_all();
}

} // namespace portix
