// One transmission of a request: its frame writes, the wait for the reply and
// the outcome.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "device/CurrentFailure.hpp"
#include "device/DeviceRequest.hpp"

#include <algorithm>
#include <chrono>

namespace portix {

void Device::transmit(const std::shared_ptr<DeviceRequest>& request) {
    const auto& bytes = request->request_bytes();
    if (transport_down_.load() || delay_connect_.pending()) {
        report_command_sent(bytes);
        report_command_failed(unsigned(ErrorCode::NotConnected), 0);
        request->set_status(ErrorCode::NotConnected);
        return;
    }
    if ((request->options() & DeviceRequest::kOptionFragmented) != 0) {
        const auto lengths = transport_->report_lengths();
        const auto kind2 = lengths.find(2);
        const auto kind3 = lengths.find(3);
        if (kind2 == lengths.end() && kind3 == lengths.end()) {
            report_command_sent(bytes);
            report_command_failed(unsigned(ErrorCode::Failure), 0);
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
    report_command_sent(bytes);

    std::unique_lock<interprocess_mutex> process_lock;
    if (host_->config_value(config_item::interprocess_write_lock)) {
        if (!interprocess_lock_) {
            interprocess_lock_ = std::make_unique<interprocess_mutex>(transport_->id(), 15, false);
        }
        process_lock = std::unique_lock<interprocess_mutex>(*interprocess_lock_);
    } else {
        interprocess_lock_.reset();
    }

    std::unique_lock lock(request_mutex_);
    if (software_id_.conflict()) {
        lock.unlock();
        report_command_failed(unsigned(ErrorCode::SwidConflict), unsigned(software_id()));
        request->set_status(ErrorCode::SwidConflict);
        return;
    }
    if (request->pre_write_hook()) {
        transport_->prepare_request();
    }
    response_window_open_ = true;
    pending_ = request;
    late_response_seen_.store(false);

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
        outstanding_writes_.push_back(
            write_on_jobqueue(request->next_fragment(), true, request->report_type()));
        if (request->can_send_fragment()) {
            continue;
        }
        response_window_open_ = false;
        if (buffered_response_mode_.load() && !fragmented) {
            std::vector<Byte> flush{0x00, 0x00, 0x00, Byte(0x10 | software_id()), 0x00, 0x00, 0x00};
            lock.unlock();
            write_on_jobqueue(std::move(flush), false, 1).ignore();
            lock.lock();
        }
        if (!request->has_more_fragments()) {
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
        }
        const auto deadline = std::chrono::steady_clock::now() +
                              std::chrono::milliseconds(response_timeout_ms_.load());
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
        if (cancelled_.load()) {
            failure = ErrorCode::Abandoned;
        } else if (closed_.load()) {
            // Closed under it (the device was removed): its close also took
            // the transport down, which is not the reason.
            failure = ErrorCode::DeviceRemoved;
        } else if (transport_down_.load()) {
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
        send_sentry(3, 3, "buffered response detected with timeout", true);
    }
    if (failure != ErrorCode::Success) {
        report_command_failed(unsigned(failure), 0);
        request->set_status(failure);
    }
}

future<void> Device::write_on_jobqueue(std::vector<Byte> frame, bool initialise_first,
                                       int report_type) {
    return device_executor().async(
        [this, frame = std::move(frame), initialise_first, report_type]() mutable {
            return write_frame(std::move(frame), initialise_first, report_type);
        },
        "write_on_jobqueue");
}

future<void> Device::fail_write(ErrorCode code) {
    set_last_error_code(code);
    report_command_failed_from_last_error();
    return make_exceptional_future<void>(last_error_exception_ptr());
}

future<void> Device::write_frame(std::vector<Byte> frame, bool initialise_first, int report_type) {
    if (cancelled_.load()) {
        return fail_write(ErrorCode::Abandoned);
    }
    if (closed_.load()) {
        return fail_write(ErrorCode::DeviceRemoved);
    }
    if (transport_down_.load()) {
        return fail_write(ErrorCode::NotConnected);
    }
    if (omitted_from_whitelist_) {
        return fail_write(ErrorCode::OmittedFromWhitelist);
    }
    if (transport_recheck_.exchange(false) && !transport_->is_present()) {
        set_last_error_code(ErrorCode::NotConnected);
        report_command_failed_from_last_error();
        fast_disconnect_handler();
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    if (!transport_->open()) {
        report_command_failed_from_last_error();
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    if (initialise_first) {
        initDevice();
        if (transport_down_.load()) {
            return fail_write(ErrorCode::NotConnected);
        }
        subscribe_reports();
    }
    auto write =
        transport_->write_async(std::move(frame), initialise_first, DeviceInterface(report_type));
    if (protocol_family_ == 2) {
        std::weak_ptr<Device> weak = weak_from_this();
        write.via(immediate_executor());
        write = write.then(
            [weak](future<void> f) {
                try {
                    f.get();
                } catch (const PortixException& e) {
                    const auto status = e.status();
                    const bool timeout = status.effective_code() == ErrorCode::WriteTimeout;
                    const bool gone = status.effective_code() == ErrorCode::WriteError &&
                                      status.effective_sys() == 31;
                    if (timeout || gone) {
                        if (auto device = weak.lock()) {
                            device->device_executor()
                                .async([device] { device->hardware_reset_on_jobqueue(); },
                                       "hardware_reset_on_jobqueue")
                                .ignore();
                        }
                    }
                    throw;
                }
            },
            "forward write errors to job queue");
    }
    if (command_monitoring_.load()) {
        write = reporting_failures(std::move(write));
    }
    return write;
}

bool Device::drain_writes(const std::shared_ptr<DeviceRequest>& request,
                          std::unique_lock<std::mutex>& lock, std::size_t n) {
    bool ok = true;
    while (outstanding_writes_.size() > n) {
        auto write = std::move(outstanding_writes_.front());
        outstanding_writes_.pop_front();
        lock.unlock();
        const bool written = channel_->wait_for_write(std::move(write));
        if (!written) {
            report_command_failed_from_last_error();
        }
        lock.lock();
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

future<void> Device::reporting_failures(future<void> write) {
    std::weak_ptr<Device> weak = weak_from_this();
    write.via(immediate_executor());
    return write.then(
        [weak](future<void> f) {
            try {
                f.get();
            } catch (...) {
                set_last_error_from_current_exception();
                if (auto device = weak.lock()) {
                    device->report_command_failed_from_last_error();
                }
                throw;
            }
        },
        "report command failure events");
}

future<void> Device::send_monitored_async(std::vector<Byte> frame, bool initialise_first) {
    report_command_sent(frame);
    auto write = write_frame(std::move(frame), initialise_first, 1);
    if (!command_monitoring_.load()) {
        return write;
    }
    return reporting_failures(std::move(write));
}

} // namespace portix
