// Report routing: every input report is a notification for a feature, the
// response to the pending request, or something else.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "device/DeviceRequest.hpp"
#include "device/FeatureDelivery.hpp"
#include "device/ReportRouting.hpp"

namespace portix {

int Device::report_kind_protocol(int report_kind) {
    return report_kinds_.protocol(report_kind);
}

int Device::parameter_capacity(int report_kind) {
    return report_kinds_.capacity(report_kind);
}

// Routing works on a copy, because route pads it in place; subscribers get the report as read,
// together with its reported length.
void Device::onRead(std::vector<Byte> report, unsigned os_error, unsigned length,
                    DeviceInterface channel) {
    std::vector<Byte> routed = report;
    const auto type = route(routed, os_error, channel);
    // For a USB connection with tracking on that is not yet marked connected, a report suggests
    // the device is there. A device-executor job rechecks the transport and runs connect_handler;
    // it holds only a weak reference.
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
    // Reports routed as the response are left out here; publish_response sends subscribers the
    // Response type.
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
        // The time of the last report is written under its mutex, while the retry policy is told
        // of the report separately.
        std::lock_guard lock(report_time_mutex_);
        last_report_ns_ = host_->now_ns();
    }
    retry_.note_report();
    pad_for_routing(report);

    // The routing decides; this device acts on it.
    class Host final : public IReportRoutingHost {
    public:
        Host(Device& device, unsigned os_error) : device_(device), os_error_(os_error) {}
        std::shared_ptr<IFeature> feature_at(std::uint32_t index, int kind) override {
            return device_.feature_table_.by_index(index, kind);
        }
        // A non-zero software id in the low nibble of byte 3 tells delay_connect_ there is
        // traffic. The transmitter then decides whether the report answers the pending request,
        // using this read's OS error.
        bool answers_pending_request(const std::vector<Byte>& report) override {
            if ((report[3] & 0x0F) != 0) {
                device_.delay_connect_.on_report(); // our traffic: the transport is not quiet yet
            }
            return device_.transmitter_.on_input(report, os_error_);
        }

    private:
        Device& device_;
        const unsigned os_error_;
    } host(*this, os_error);

    const auto route = route_report(report, report_kind_protocol(int(channel)),
                                    feature_table_.has_feature_protocol(), host);
    // Notifications reach a feature only when routing found one and the device is active.
    if (route.type == IIDevice::Notification && route.feature && active_.load()) {
        deliver_feature_report(route.feature, report);
    }
    // A reply that the pending request did not take goes to route_unexpected.
    if (route.foreign_reply) {
        route_unexpected(report, route.feature);
    }
    return route.type;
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

void Device::route_unexpected(const std::vector<Byte>& report,
                              const std::shared_ptr<IFeature>& feature) {
    const int swid = report[3] & 0x0F;
    // A reply carrying our software id that does not match the frame last sent means another user
    // shares the id. The conflict is flagged, and every class pings before its next send.
    if (swid == software_id()) {
        if (!transmitter_.last_sent_matches(report)) {
            // Another program on this machine uses our software id.
            software_id_.flag_conflict();
            retry_.ask_ping_all();
        }
    }
    // Every software id seen is recorded, ours included.
    software_id_.note_use(swid);
    if (feature && active_.load()) {
        deliver_unexpected_response(feature, report);
    }
}

// Write events are forwarded whether or not the device is active; read events in onTrafficRead are
// dropped while inactive.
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
    // An unsubscribe when the count is already zero changes nothing. The last real one unhooks the
    // transport.
    if (write_report_subscribers_ > 0 && --write_report_subscribers_ == 0) {
        Subscriber<IIHardwareDevice::Write>::unsubscribe(transport_);
    }
}

void Device::on_subscribe(IIDevice::CommandMonitor*) {
    // write_frame and send_monitored_async wrap writes in reporting_failures while this flag is
    // set.
    command_monitoring_.store(true);
}

} // namespace portix
