// The request path: queueing requests for the write thread and processing them.
//
// The threads a request crosses:
// - the caller's thread queues it (request_async, this file);
// - the device's write thread takes it, answers it from the cache or runs the
//   attempt loop (this file, DeviceRetries.cpp), transmits it
//   (RequestTransmitter.cpp) and completes its promise (this file);
// - the write thread itself writes each frame once the device is set up, else
//   the device's job queue does (DeviceTransmission.cpp);
// - the transport's threads confirm each write (RequestChannel.cpp) and read the
//   reply, which routing (DeviceRouting.cpp) hands to the pending request
//   (RequestTransmitter.cpp), waking the write thread.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "core/thread_name.hpp"
#include "device/DeviceRequest.hpp"
#include "features/framework/Feature.hpp"

namespace portix {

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
        return make_exceptional_future<Bytes>(
            make_exception_ptr_from_status(transport_down_code()));
    }
    const int kind =
        (options & kOptionFragmented) != 0 ? Feature::kProtocolVlp : feature_table_.protocol();
    auto request = std::make_shared<DeviceRequest>(bytes, cache_mode, std::move(match_positions),
                                                   kind, options);
    auto result = request->response_future();
    if (!channel_->queue().push(request, priority, check)) {
        return make_exceptional_future<Bytes>(PortixExceptionDeviceRemoved());
    }
    // Its name and body are built only for the first request.
    if (!write_thread_.started()) {
        write_thread_.start([channel = channel_, weak = weak_from_this(),
                             name = "device " + format_hex16(unsigned(product_id_)) +
                                    " write thread"] { write_thread_main(channel, weak, name); });
    }
    return result;
}

void Device::write_thread_main(std::shared_ptr<RequestChannel> channel,
                               std::weak_ptr<Device> weak_device, std::string thread_name) {
    set_thread_name(thread_name);
    while (auto request = channel->queue().wait_pop()) {
        auto device = weak_device.lock();
        // Requests still queued when the device closed are gone with it.
        if (!device || device->closed()) {
            request->set_status(ErrorCode::DeviceRemoved);
            RequestChannel::complete_once(request);
            return;
        }
        device->process_request(request);
        // This may be the last reference: the device then closes and detaches
        // this thread, which from here on touches only the channel it owns.
        device.reset();
    }
}

void Device::finish_request(const std::shared_ptr<DeviceRequest>& request) {
    RequestChannel::complete_once(request);
}

bool Device::cache_lookup(const std::shared_ptr<DeviceRequest>& request) {
    auto response = cache_.lookup(request->request_bytes(), software_id());
    if (!response) {
        return false;
    }
    request->set_response(std::move(*response));
    return true;
}

void Device::cache_store(const std::shared_ptr<DeviceRequest>& request) {
    if (cache_.store(request->request_bytes(), request->response(), software_id()) &&
        timers_[kCacheWriteTimer]) {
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

void Device::cancel_pending() {
    transmitter_.cancel_pending();
}

future<void> Device::send_async(const std::vector<Byte>& frame) {
    const bool vlp = !frame.empty() && (frame[0] == 0x13 || frame[0] == 0x14);
    return request_async(frame, 0, {}, {}, 0, vlp ? 9u : 1u)
        .via(immediate_executor())
        .then([](future<std::vector<Byte>> f) { f.get(); }, "discard empty response");
}

bool Device::request(const std::vector<Byte>& bytes, std::vector<Byte>& response, int cache_mode,
                     std::vector<std::uint32_t> match_positions) {
    response = sync_get(request_async(bytes, cache_mode, std::move(match_positions), {}, 0, 0));
    return !response.empty() || last_error_status().code == ErrorCode::Success;
}

} // namespace portix
