#include "device/RequestTransmitter.hpp"

#include "device/DeviceRequest.hpp"
#include "device/IHardwareDevice.hpp"
#include "device/IRequestTransmitterHost.hpp"
#include "device/RequestChannel.hpp"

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
    const auto& bytes = request->request_bytes();
    if (host_.transport_unavailable()) {
        // A close takes the transport down after marking the device closed, so
        // the mark is read only now: a close racing this request must read as
        // the device's removal whichever of its steps this request met.
        const auto code =
            host_.device_closed() ? ErrorCode::DeviceRemoved : ErrorCode::NotConnected;
        host_.report_command_sent(bytes);
        host_.report_command_failed(unsigned(code), 0);
        request->set_status(code);
        return;
    }
    if ((request->options() & DeviceRequest::kOptionFragmented) != 0) {
        const auto lengths = transport_->report_lengths();
        const auto kind2 = lengths.find(2);
        const auto kind3 = lengths.find(3);
        if (kind2 == lengths.end() && kind3 == lengths.end()) {
            host_.report_command_sent(bytes);
            host_.report_command_failed(unsigned(ErrorCode::Failure), 0);
            request->set_status(ErrorCode::Failure);
            return;
        }
        int kind = 2;
        int length = 0;
        if (kind2 == lengths.end()) {
            kind = 3;
            length = kind3->second;
        } else if (kind3 == lengths.end()) {
            length = kind2->second;
        } else if (int(bytes.size()) > kind2->second) {
            kind = 3;
            length = kind3->second;
        } else {
            length = kind2->second;
        }
        request->set_fragmentation(kind, unsigned(std::max(length, 0)), fragment_window_);
    } else {
        request->set_fragmentation(1, 0, 1);
    }
    host_.report_command_sent(bytes);

    std::unique_lock<interprocess_mutex> process_lock;
    if (host_.interprocess_lock_wanted()) {
        if (!interprocess_lock_) {
            interprocess_lock_ = std::make_unique<interprocess_mutex>(transport_->id(), 15, false);
        }
        process_lock = std::unique_lock<interprocess_mutex>(*interprocess_lock_);
    } else {
        interprocess_lock_.reset();
    }

    std::unique_lock lock(request_mutex_);
    if (host_.software_id_conflict()) {
        lock.unlock();
        host_.report_command_failed(unsigned(ErrorCode::SwidConflict),
                                    unsigned(host_.request_software_id()));
        request->set_status(ErrorCode::SwidConflict);
        return;
    }
    if (request->pre_write_hook()) {
        transport_->prepare_request();
    }
    response_window_open_ = true;
    pending_ = request;
    late_response_seen_.store(false);
    channel_.clear_write_failed_locked();

    const bool fragmented = (request->options() & DeviceRequest::kOptionFragmented) != 0;
    const std::size_t window = std::max(1u, request->fragment_window());
    bool answered = false;
    bool write_failed = false;
    bool no_response_expected = false;
    ErrorCode failure = ErrorCode::Success;
    bool buffered = false;
    while (response_window_open_) {
        if (!drain_writes(request, lock, window - 1)) {
            write_failed = true;
            break;
        }
        auto fragment = request->next_fragment();
        const int report_type = request->report_type();
        // The write may go out on this thread; the transport and a command
        // monitor it reports to must be free to deliver replies meanwhile.
        lock.unlock();
        auto write = channel_.watch_write(
            host_.write_on_jobqueue(std::move(fragment), true, report_type), true);
        lock.lock();
        outstanding_writes_.push_back(std::move(write));
        if (request->can_send_fragment()) {
            continue;
        }
        response_window_open_ = false;
        if (buffered_response_mode_.load() && !fragmented) {
            std::vector<Byte> flush{0x00, 0x00, 0x00, Byte(0x10 | host_.request_software_id()),
                                    0x00, 0x00, 0x00};
            lock.unlock();
            host_.write_on_jobqueue(std::move(flush), false, 1).ignore();
            lock.lock();
        }
        const auto timeout = std::chrono::milliseconds(response_timeout_ms_.load());
        auto deadline = std::chrono::steady_clock::now() + timeout;
        if (!request->has_more_fragments()) {
            if ((request->options() & DeviceRequest::kOptionNoResponse) == 0) {
                // The transport usually confirms the last write and delivers
                // the reply back to back: one wait, woken by the reply (or a
                // failed write), serves both.
                response_condition_.wait_until(lock, deadline, [this] {
                    return !pending_ || response_window_open_ || channel_.write_failed_locked();
                });
            }
            if (!drain_writes(request, lock, 0)) {
                write_failed = true;
                break;
            }
            if ((request->options() & DeviceRequest::kOptionNoResponse) != 0) {
                request->set_response({});
                pending_.reset();
                no_response_expected = true;
                break;
            }
            // The reply has its whole time-out from the writes' confirmation.
            deadline = writes_settled_at_ + timeout;
        }
        answered = response_condition_.wait_until(
            lock, deadline, [this] { return !pending_ || response_window_open_; });
    }

    if (!write_failed && !no_response_expected) {
        if (!drain_writes(request, lock, 0)) {
            write_failed = true;
        }
    }
    if (!write_failed && !no_response_expected) {
        last_sent_ = request;
        if (!answered) {
            pending_.reset();
        }
        // Read before the closed mark, which a close sets first: a transport
        // seen down by a close is then seen closed too.
        const bool transport_down = host_.transport_down();
        if (cancelled_.load()) {
            failure = ErrorCode::Abandoned;
        } else if (host_.device_closed()) {
            // Closed under it (the device was removed): its close also took
            // the transport down, which is not the reason.
            failure = ErrorCode::DeviceRemoved;
        } else if (transport_down) {
            failure = ErrorCode::NotConnected;
        } else if (!answered) {
            buffered = late_response_seen_.load();
            if (buffered) {
                buffered_response_mode_.store(true);
            }
            transport_recheck_.store(true);
            failure = ErrorCode::NoResponse;
        }
    }
    // Failures are reported without the mutex: a command monitor may call back
    // into the device (cancel_pending, close), which takes it.
    lock.unlock();
    if (buffered) {
        host_.buffered_response_detected();
    }
    if (failure != ErrorCode::Success) {
        host_.report_command_failed(unsigned(failure), 0);
        request->set_status(failure);
    }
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
