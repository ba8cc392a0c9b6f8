// The request queue, the write thread and one transmission of a request.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "core/immediate_executor.hpp"
#include "core/thread_name.hpp"
#include "features/DeviceRequest.hpp"

#include <chrono>

namespace portix {

namespace {

// Completes a request exactly once. Needs only the request, so the write
// thread can use it after the device is gone.
void complete_once(std::mutex& write_mutex, const std::shared_ptr<DeviceRequest>& request) {
    bool already = false;
    {
        std::lock_guard lock(write_mutex);
        already = request->mark_completed();
    }
    if (!already) {
        request->complete();
    }
}

std::string write_thread_name(int product_id) {
    return "device " + format_hex16(unsigned(product_id)) + " write thread";
}

// The last error that a caught failure stands for.
void set_last_error_from_current_exception(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PortixException& e) {
        set_last_error_from_exception(e);
    } catch (const executor_error& e) {
        set_last_error_from_executor_error(e);
    } catch (...) {
        set_last_error_code(ErrorCode::Failure);
    }
}

} // namespace

future<std::vector<Byte>> Device::request_async(const std::vector<Byte>& bytes, int cache_mode,
                                                std::vector<std::uint32_t> match_positions,
                                                RequestCheck check, int priority,
                                                unsigned options) {
    using Bytes = std::vector<Byte>;
    // A closed device is gone for good; that outranks a transport that is down
    // (closing also takes the transport down).
    if (closed_.load()) {
        return make_exceptional_future<Bytes>(PortixExceptionDeviceRemoved());
    }
    if (transport_down_.load() && cache_mode == 0) {
        return make_exceptional_future<Bytes>(PortixExceptionNotConnected());
    }
    const int kind =
        (options & DeviceRequest::kOptionFragmented) != 0 ? 5 : feature_table_.protocol();
    auto request = std::make_shared<DeviceRequest>(bytes, cache_mode, std::move(match_positions),
                                                   kind, options);
    auto result = request->response_future();
    {
        std::lock_guard lock(channel_->queue_mutex);
        if (closed_.load()) {
            return make_exceptional_future<Bytes>(PortixExceptionDeviceRemoved());
        }
        auto& normal = channel_->normal;
        if (check) {
            // Equivalent queued requests from the back to the front; the one
            // nearest the front takes the new bytes, the others are cancelled.
            std::vector<std::list<RequestChannel::Queued>::iterator> equivalent;
            for (auto it = normal.end(); it != normal.begin();) {
                --it;
                auto& queued = *it->request;
                if (queued.taken() || !request->matches(queued.request_bytes())) {
                    continue;
                }
                if (check(queued.parameters(), request->parameters())) {
                    equivalent.push_back(it);
                }
            }
            if (!equivalent.empty()) {
                for (std::size_t i = 0; i + 1 < equivalent.size(); ++i) {
                    equivalent[i]->request->mark_taken();
                    channel_->superseded.push_back(equivalent[i]->request);
                    normal.erase(equivalent[i]);
                }
                // Also at the front of the queue: the newest bytes are what the
                // caller wants on the device.
                equivalent.back()->request->adopt_request_bytes(*request);
            }
        }
        // Behind the last waiting request of the same or a higher priority.
        auto position = normal.end();
        while (position != normal.begin()) {
            auto before = std::prev(position);
            if (before->priority >= priority) {
                break;
            }
            position = before;
        }
        normal.insert(position, RequestChannel::Queued{request, priority});
        if (!write_thread_.joinable()) {
            write_thread_ = std::thread(write_thread_main, channel_, weak_from_this(),
                                        write_thread_name(product_id_));
        }
    }
    channel_->queue_condition.notify_all();
    return result;
}

void Device::write_thread_main(std::shared_ptr<RequestChannel> channel,
                               std::weak_ptr<Device> weak_device, std::string thread_name) {
    set_thread_name(thread_name);
    for (;;) {
        std::shared_ptr<DeviceRequest> request;
        {
            std::unique_lock lock(channel->queue_mutex);
            while (!channel->stop) {
                if (!channel->superseded.empty()) {
                    request = channel->superseded.front();
                    channel->superseded.pop_front();
                    break;
                }
                if (!channel->normal.empty()) {
                    request = channel->normal.front().request;
                    channel->normal.pop_front();
                    break;
                }
                channel->queue_condition.wait(lock);
            }
            if (channel->stop) {
                lock.unlock();
                if (request) {
                    request->set_status(ErrorCode::DeviceRemoved);
                    complete_once(channel->write_mutex, request);
                }
                return;
            }
        }
        auto device = weak_device.lock();
        // Requests still queued when the device closed are gone with it.
        if (!device || device->closed_.load()) {
            request->set_status(ErrorCode::DeviceRemoved);
            complete_once(channel->write_mutex, request);
            return;
        }
        device->process_request(request);
        // This may be the last reference: the device then closes and detaches
        // this thread, which from here on touches only the channel it owns.
        device.reset();
    }
}

void Device::finish_request(const std::shared_ptr<DeviceRequest>& request) {
    complete_once(channel_->write_mutex, request);
}

void Device::cache_lookup_key(std::vector<Byte>& bytes) const {
    bytes[3] = Byte((bytes[3] & 0xFA) | 0x0A);
}

bool Device::cache_lookup(const std::shared_ptr<DeviceRequest>& request) {
    std::vector<Byte> key = request->request_bytes();
    // Too short to carry a function byte: not a request the cache can answer.
    if (key.size() < 4) {
        return false;
    }
    cache_lookup_key(key);
    std::vector<Byte> response;
    {
        std::lock_guard lock(cache_mutex_);
        const auto it = cache_.find(key);
        if (it == cache_.end()) {
            return false;
        }
        response = it->second;
    }
    // Only a reply of the request's own feature and function answers it; an
    // entry that does not (a damaged or foreign file) is a miss.
    if (response.size() < 4 || response[2] != key[2] || (response[3] >> 4) != (key[3] >> 4)) {
        return false;
    }
    response[3] = Byte((response[3] & 0xF0) | (software_id() & 0x0F));
    request->set_response(response);
    return true;
}

void Device::cache_store(const std::shared_ptr<DeviceRequest>& request) {
    std::vector<Byte> key = request->request_bytes();
    std::vector<Byte> response = request->response();
    const int swid = software_id();
    if (key.size() <= 3 || response.size() <= 3 || (key[3] & 0x0F) != swid ||
        (response[3] & 0x0F) != swid) {
        return;
    }
    cache_lookup_key(key);
    cache_lookup_key(response);
    {
        std::lock_guard lock(cache_mutex_);
        cache_[std::move(key)] = std::move(response);
    }
    cache_dirty_.store(true);
    if (timers_[kCacheWriteTimer]) {
        timers_[kCacheWriteTimer]->start_if_idle(10000);
    }
}

void Device::process_request(const std::shared_ptr<DeviceRequest>& request) {
    request->mark_started();
    if (request->taken()) {
        request->set_status(ErrorCode::RequestCancelled);
        finish_request(request);
        return;
    }
    if (request->cache_mode() == 1 && cache_lookup(request)) {
        finish_request(request);
        return;
    }
    if (unresponsive_.load()) {
        request->set_status(ErrorCode::NoResponse);
        finish_request(request);
        return;
    }
    attempt_loop(request);
}

void Device::report_command_sent(const std::vector<Byte>& request) {
    if (!command_monitoring_.load()) {
        return;
    }
    Producer<IIDevice::CommandMonitor>::notify(
        [request](IIDevice::CommandMonitor* s) { s->onCommandSent(request); },
        "Device::CommandMonitor::onCommandSent");
}

void Device::report_command_failed(unsigned code, unsigned system_error) {
    if (!command_monitoring_.load()) {
        return;
    }
    Producer<IIDevice::CommandMonitor>::notify(
        [code, system_error](IIDevice::CommandMonitor* s) {
            s->onCommandFailed(code, system_error);
        },
        "Device::CommandMonitor::onCommandFailed");
}

void Device::report_command_failed_from_last_error() {
    const auto status = last_error_status();
    report_command_failed(unsigned(status.code), status.sys);
}

void Device::transmit(const std::shared_ptr<DeviceRequest>& request) {
    const auto& bytes = request->request_bytes();
    if (transport_down_.load()) {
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
    if (software_id_conflict_.load()) {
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
            report_command_failed(unsigned(ErrorCode::Abandoned), 0);
            request->set_status(ErrorCode::Abandoned);
        } else if (transport_down_.load()) {
            report_command_failed(unsigned(ErrorCode::NotConnected), 0);
            request->set_status(ErrorCode::NotConnected);
        } else if (!answered) {
            const bool buffered = late_response_seen_.load();
            if (buffered) {
                buffered_response_mode_.store(true);
            }
            transport_recheck_.store(true);
            lock.unlock();
            if (buffered) {
                send_sentry(3, 3, "buffered response detected with timeout", true);
            }
            report_command_failed(unsigned(ErrorCode::NoResponse), 0);
            request->set_status(ErrorCode::NoResponse);
        }
    }
    // The wait for a reply may already have given the mutex up; release it
    // only when still held.
    if (lock.owns_lock()) {
        lock.unlock();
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
        std::weak_ptr<Device> weak = weak_from_this();
        write.via(immediate_executor());
        write = write.then(
            [weak](future<void> f) {
                try {
                    f.get();
                } catch (...) {
                    set_last_error_from_current_exception(std::current_exception());
                    if (auto device = weak.lock()) {
                        device->report_command_failed_from_last_error();
                    }
                    throw;
                }
            },
            "report command failure events");
    }
    return write;
}

bool Device::write_complete(future<void> write) {
    auto channel = channel_;
    auto wait = std::make_shared<WriteWait>();
    write.via(immediate_executor());
    write
        .then(
            [channel, wait](future<void> f) {
                // The outcome crosses threads as plain values: the exception
                // object itself stays with the thread that completed the write.
                bool failed = false;
                ErrorStatus status;
                try {
                    f.get();
                } catch (...) {
                    failed = true;
                    const ErrorStatus saved = last_error_status();
                    set_last_error_from_current_exception(std::current_exception());
                    status = last_error_status();
                    saved.set_last_error();
                }
                {
                    std::lock_guard lock(channel->write_mutex);
                    wait->failed = failed;
                    wait->status = std::move(status);
                    wait->done = true;
                }
                channel->write_done_condition.notify_all();
            },
            "write_complete")
        .ignore();
    std::unique_lock lock(channel->write_mutex);
    channel->write_done_condition.wait(lock, [&] { return wait->done || channel->write_stop; });
    if (!wait->done) {
        lock.unlock();
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    const bool failed = wait->failed;
    const ErrorStatus status = wait->status;
    lock.unlock();
    if (!failed) {
        return true;
    }
    status.set_last_error();
    return false;
}

bool Device::drain_writes(const std::shared_ptr<DeviceRequest>& request,
                          std::unique_lock<std::mutex>& lock, std::size_t n) {
    bool ok = true;
    while (outstanding_writes_.size() > n) {
        auto write = std::move(outstanding_writes_.front());
        outstanding_writes_.pop_front();
        lock.unlock();
        const bool written = write_complete(std::move(write));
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

void Device::cancel_pending() {
    cancelled_.store(true);
    {
        std::lock_guard lock(request_mutex_);
        pending_.reset();
        last_sent_.reset();
    }
    response_condition_.notify_all();
}

future<void> Device::send_async(const std::vector<Byte>& frame) {
    const bool vlp = !frame.empty() && (frame[0] == 0x13 || frame[0] == 0x14);
    auto sent = request_async(frame, 0, {}, {}, 0, vlp ? 9u : 1u);
    sent.via(immediate_executor());
    return sent.then([](future<std::vector<Byte>> f) { f.get(); }, "discard empty response");
}

future<void> Device::send_monitored_async(std::vector<Byte> frame, bool initialise_first) {
    report_command_sent(frame);
    auto write = write_frame(std::move(frame), initialise_first, 1);
    if (!command_monitoring_.load()) {
        return write;
    }
    std::weak_ptr<Device> weak = weak_from_this();
    write.via(immediate_executor());
    return write.then(
        [weak](future<void> f) {
            try {
                f.get();
            } catch (...) {
                set_last_error_from_current_exception(std::current_exception());
                if (auto device = weak.lock()) {
                    device->report_command_failed_from_last_error();
                }
                throw;
            }
        },
        "report failed command events");
}

bool Device::request(const std::vector<Byte>& bytes, std::vector<Byte>& response, int cache_mode,
                     std::vector<std::uint32_t> match_positions) {
    response = sync_get(request_async(bytes, cache_mode, std::move(match_positions), {}, 0, 0));
    return !response.empty() || last_error_status().code == ErrorCode::Success;
}

} // namespace portix
