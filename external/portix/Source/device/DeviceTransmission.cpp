// Frame writes: each frame of a transmission, and every frame written
// directly, goes to the transport through these.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "device/CurrentFailure.hpp"
#include "device/DeviceRequest.hpp"

namespace portix {

future<void> Device::write_on_jobqueue(std::vector<Byte> frame, bool initialise_first,
                                       int report_type) {
    if (may_write_on_write_thread()) {
        // Straight to the transport: the frame need not wait behind the jobs
        // of every other device on the manager's one worker.
        return write_frame(std::move(frame), initialise_first, report_type, SetUp::AlreadyDone);
    }
    return post_transport_job(
        [this, frame = std::move(frame), initialise_first, report_type]() mutable {
            return write_frame(std::move(frame), initialise_first, report_type);
        },
        "write_on_jobqueue");
}

bool Device::may_write_on_write_thread() {
    // Only the write thread's own frames, whose order it keeps itself; only
    // once the device is set up and subscribed, since setting it up belongs to
    // the device executor; never while a transport check is due, a job of this
    // device the frame must follow still waits on the queue, or other devices
    // write through the same transport (their writes meet on the queue).
    return sole_user_of_transport_.load() && !has_accessory_bus_.load() && set_up_.load() &&
           reports_subscribed_.load() && !transmitter_.transport_recheck_pending() &&
           !channel_->frame_order_held() && write_thread_.is_current();
}

future<void> Device::fail_write(ErrorCode code) {
    set_last_error_code(code);
    report_command_failed_from_last_error();
    return make_exceptional_future<void>(last_error_exception_ptr());
}

future<void> Device::write_frame(std::vector<Byte> frame, bool initialise_first, int report_type,
                                 SetUp set_up) {
    if (transmitter_.cancelled()) {
        return fail_write(ErrorCode::Abandoned);
    }
    if (closed_.load()) {
        return fail_write(ErrorCode::DeviceRemoved);
    }
    if (transport_down_.load()) {
        return fail_write(transport_down_code());
    }
    if (omitted_from_whitelist_) {
        return fail_write(ErrorCode::OmittedFromWhitelist);
    }
    if (transmitter_.take_transport_recheck() && !transport_->is_present()) {
        set_last_error_code(ErrorCode::NotConnected);
        report_command_failed_from_last_error();
        fast_disconnect_handler();
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    if (!transport_->open()) {
        report_command_failed_from_last_error();
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    if (initialise_first && set_up == SetUp::AsNeeded) {
        initDevice();
        if (transport_down_.load()) {
            return fail_write(transport_down_code());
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
                        // Posted before the write thread learns of the failure,
                        // so the reset goes out before the next attempt's frames.
                        if (auto device = weak.lock()) {
                            device
                                ->post_transport_job(
                                    [device] { device->hardware_reset_on_jobqueue(); },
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
