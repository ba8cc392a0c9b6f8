// Report routing: every input report is a notification for a feature, the
// response to the pending request, or something else.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "device/DeviceRequest.hpp"
#include "device/FeatureDelivery.hpp"

namespace portix {

namespace {

bool is_report_code(Byte b) {
    return b == 0x40 || b == 0x41 || b == 0x49 || b == 0x4B;
}

} // namespace

int Device::report_kind_protocol(int report_kind) {
    return report_kinds_.protocol(report_kind);
}

int Device::parameter_capacity(int report_kind) {
    return report_kinds_.capacity(report_kind);
}

void Device::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                    DeviceInterface channel) {
    std::vector<Byte> routed = report;
    const auto type = route(routed, os_error, channel);
    if (connection_type_ == 0 && usb_tracking_.load() && !usb_connected_.load()) {
        std::weak_ptr<Device> weak = weak_from_this();
        device_executor()
            .async(
                [weak] {
                    auto device = weak.lock();
                    if (device && !device->usb_connected_.load() &&
                        device->transport_->is_connected()) {
                        device->connect_handler();
                    }
                },
                "disconnected USB device reports on jobqueue")
            .ignore();
    }
    if (active_.load() && type != IIDevice::Response) {
        Producer<IIDevice::Report>::notify(
            [report, os_error, length, type](IIDevice::Report* s) {
                s->onReport(report, os_error, length, type);
            },
            "Device::Report::onReport");
    }
}

IIDevice::ReportType Device::route(std::vector<Byte>& report, unsigned os_error,
                                   DeviceInterface channel) {
    {
        std::lock_guard lock(report_time_mutex_);
        last_report_ns_ = host_->now_ns();
    }
    retry_.note_report();
    if (report.size() < 20) {
        report.resize(20, 0);
    }
    if (is_report_code(report[2])) {
        return IIDevice::Notification;
    }
    const bool self = report[1] == 0x00 || report[1] == 0xFF;
    const int swid = report[3] & 0x0F;
    const int kind = report_kind_protocol(int(channel));
    const bool feature_protocol = feature_table_.has_feature_protocol();

    if (feature_protocol && self) {
        auto feature = feature_table_.by_index(report[2], kind);
        if (feature && swid == 0) {
            if (active_.load()) {
                deliver_feature_report(feature, report);
            }
            return IIDevice::Notification;
        }
    }
    if (swid != 0) {
        delay_connect_.on_report(); // our traffic: the transport is not quiet yet
    }
    if (transmitter_.on_input(report, os_error)) {
        return IIDevice::Response;
    }
    if (!self) {
        return IIDevice::Other;
    }
    const bool root_ping_reply = report[2] == 0x00 && (report[3] >> 4) == 1 && report[6] == 0x00;
    if (feature_protocol && !root_ping_reply) {
        route_unexpected(report, kind);
    }
    return IIDevice::Unmatched;
}

void Device::publish_response(const std::vector<Byte>& response, unsigned os_error) {
    if (active_.load()) {
        const unsigned response_length = unsigned(response.size());
        Producer<IIDevice::Report>::notify(
            [response, os_error, response_length](IIDevice::Report* s) {
                s->onReport(response, os_error, response_length, IIDevice::Response);
            },
            "Device::Report::onReport");
    }
}

void Device::route_unexpected(const std::vector<Byte>& report, int kind) {
    const int swid = report[3] & 0x0F;
    if (swid == software_id()) {
        if (!transmitter_.last_sent_matches(report)) {
            // Another program on this machine uses our software id.
            software_id_.flag_conflict();
            retry_.ask_ping_all();
        }
    }
    software_id_.note_use(swid);
    auto feature = feature_table_.by_index(report[2], kind);
    if (feature && active_.load()) {
        deliver_unexpected_response(feature, report);
    }
}

void Device::onWrite(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    Producer<IIDevice::WriteReport>::notify(
        [report, code, os_error](IIDevice::WriteReport* s) {
            s->onWriteReport(report, code, os_error);
        },
        "Device::Report::onWriteReport");
}

void Device::onTrafficRead(std::vector<Byte> report, ErrorCode code, unsigned os_error) {
    if (!active_.load()) {
        return;
    }
    Producer<IIDevice::WriteReport>::notify(
        [report, code, os_error](IIDevice::WriteReport* s) {
            s->onReadReport(report, code, os_error);
        },
        "Device::WriteReport::onReadReport");
}

void Device::on_subscribe(IIDevice::WriteReport*) {
    std::lock_guard lock(write_report_mutex_);
    // Forward the transport's write events while anybody listens: one
    // subscriber leaving must not silence the others.
    if (write_report_subscribers_++ == 0) {
        Subscriber<IIHardwareDevice::Write>::subscribe(transport_, immediate_executor());
    }
}

void Device::on_unsubscribe(IIDevice::WriteReport*) {
    std::lock_guard lock(write_report_mutex_);
    if (write_report_subscribers_ > 0 && --write_report_subscribers_ == 0) {
        Subscriber<IIHardwareDevice::Write>::unsubscribe(transport_);
    }
}

void Device::on_subscribe(IIDevice::CommandMonitor*) {
    command_monitoring_.store(true);
}

} // namespace portix
