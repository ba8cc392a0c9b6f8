// Connection sequence, transport and manager events, and report routing.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/DeviceRequest.hpp"
#include "features/Feature.hpp"

namespace portix {

namespace {

bool is_report_code(Byte b) {
    return b == 0x40 || b == 0x41 || b == 0x49 || b == 0x4B;
}

// The payload a feature gets: from byte 4, or for VLP only a first-fragment
// report, from byte 5. Empty when the report is not for delivery.
bool feature_payload(const std::shared_ptr<IFeature>& feature, const std::vector<Byte>& report,
                     std::vector<Byte>& payload) {
    if (feature->protocol_kind() == 5) {
        if ((report[4] & 0xC0) != 0xC0) {
            return false;
        }
        payload.assign(report.begin() + 5, report.end());
        return true;
    }
    payload.assign(report.begin() + 4, report.end());
    return true;
}

} // namespace

int Device::report_kind_protocol(int report_kind) {
    std::lock_guard lock(report_kind_mutex_);
    const auto it = report_kind_protocol_.find(report_kind);
    return it == report_kind_protocol_.end() ? 0 : it->second;
}

int Device::parameter_capacity(int report_kind) {
    std::lock_guard lock(report_kind_mutex_);
    const auto it = report_kind_capacity_.find(report_kind);
    return it == report_kind_capacity_.end() ? 0 : it->second;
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
    if (no_report_since_attempt_.exchange(false)) {
        recheck_interval_s_.store(initial_interval_s_.load());
    }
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
            std::vector<Byte> payload;
            if (active_.load() && feature_payload(feature, report, payload)) {
                if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
                    f->dispatch_report(unsigned(report[3] >> 4), payload);
                }
            }
            return IIDevice::Notification;
        }
    }

    {
        std::unique_lock lock(request_mutex_);
        if (pending_ && pending_->matches(report)) {
            transport_->acknowledge_response(transport_->response_token());
            auto request = pending_;
            request->on_response(report);
            if (request->can_send_fragment()) {
                response_window_open_ = true;
                lock.unlock();
                response_condition_.notify_all();
                return IIDevice::Response;
            }
            if (request->response_complete()) {
                if (active_.load()) {
                    auto response = request->response();
                    const unsigned response_length = unsigned(response.size());
                    Producer<IIDevice::Report>::notify(
                        [response, os_error, response_length](IIDevice::Report* s) {
                            s->onReport(response, os_error, response_length, IIDevice::Response);
                        },
                        "Device::Report::onReport");
                }
                pending_.reset();
                lock.unlock();
                response_condition_.notify_all();
                return IIDevice::Response;
            }
            return IIDevice::Response;
        }
        if (pending_ && late_response_tracking_ && !buffered_response_mode_.load() && last_sent_ &&
            last_sent_->matches(report)) {
            late_response_seen_.store(true);
        }
    }

    if (!self) {
        return IIDevice::Other;
    }
    const bool root_ping_reply = report[2] == 0x00 && (report[3] >> 4) == 1 && report[6] == 0x00;
    if (feature_protocol && !root_ping_reply) {
        if (swid == software_id()) {
            bool matches_last = false;
            {
                std::lock_guard lock(request_mutex_);
                matches_last = last_sent_ && last_sent_->matches(report);
            }
            if (!matches_last) {
                // Another program on this machine uses our software id.
                software_id_conflict_.store(true);
                ping_before_next_attempt_[0].store(true);
                ping_before_next_attempt_[1].store(true);
            }
        }
        {
            std::lock_guard lock(usage_mutex_);
            usage_stamps_[std::size_t(swid)] = ++usage_counter_;
        }
        auto feature = feature_table_.by_index(report[2], kind);
        if (feature && active_.load()) {
            std::vector<Byte> payload;
            if (feature_payload(feature, report, payload)) {
                if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
                    f->dispatch_unexpected_response(unsigned(report[3] >> 4), unsigned(swid),
                                                    payload);
                }
            }
        }
    }
    return IIDevice::Unmatched;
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

void Device::on_subscribe(IIDevice::Connect*) {
    std::weak_ptr<Device> weak = weak_from_this();
    device_executor()
        .async(
            [weak] {
                if (auto device = weak.lock()) {
                    device->initDevice();
                }
            },
            "Dev on_subscribe start_connecting")
        .ignore();
}

void Device::onConnect(std::shared_ptr<IHardwareDevice>) {
    connect_handler();
}

void Device::onDisconnect(std::shared_ptr<IHardwareDevice>) {
    disconnect_handler();
}

void Device::onAccessDenied() {
    auto self = shared_from_this();
    Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onAccessDenied(self); },
                                        "Device::Connect::onAccessDenied");
}

void Device::onAccessRestored() {
    auto self = shared_from_this();
    Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onAccessRestored(self); },
                                        "Device::Connect::onAccessRestored");
}

void Device::onFastDisconnect() {
    fast_disconnect_handler();
}

void Device::fast_disconnect_handler() {
    transport_down_.store(true);
    { std::lock_guard lock(channel_->write_mutex); }
    channel_->back_off_condition.notify_all();
    {
        std::lock_guard lock(request_mutex_);
        pending_.reset();
        last_sent_.reset();
    }
    response_condition_.notify_all();
}

void Device::publish_connect(bool with_settings, bool settings_retained) {
    auto self = shared_from_this();
    if (with_settings) {
        Producer<IIDevice::Connect>::notify(
            [self, settings_retained](IIDevice::Connect* s) {
                s->onConnect(self, settings_retained);
            },
            "Device::Connect::onConnect");
    } else {
        Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onConnect(self); },
                                            "Device::Connect::onConnect");
    }
}

void Device::connect_handler() {
    auto self = shared_from_this();
    transport_recheck_.store(false);
    transport_down_.store(false);
    if (connection_type_ == 0) {
        usb_tracking_.store(true);
        usb_connected_.store(true);
    }
    subscribe_reports();
    if (!active_.load()) {
        if (has_configuration() && timers_[kDeactivationTimer]) {
            timers_[kDeactivationTimer]->start(5000);
        }
        return;
    }
    buffered_response_mode_.store(false);
    connected_ = true;
    if (published_state_ == 2) {
        if (timers_[kQuietCheckTimer]) {
            timers_[kQuietCheckTimer]->start_if_idle(1000);
        }
        return;
    }
    published_state_ = 2;
    publish_connect(false, false);
    if (!configuration_handling_) {
        arm_firmware_check();
        publish_connect(true, false);
        return;
    }
    settings_check_running_ = true;
    std::weak_ptr<Device> weak = self;
    auto examined = examine_configuration_async();
    examined.via(device_executor());
    examined
        .then(
            [weak](future<void> f) {
                auto device = weak.lock();
                if (!device) {
                    return;
                }
                device->settings_check_running_ = false;
                try {
                    f.get();
                    device->publish_connect(true, true);
                } catch (const PortixExceptionNotConnected&) {
                } catch (...) {
                    device->publish_connect(true, false);
                }
            },
            "use settings_retained result to produce onConnect(bool) events")
        .ignore();
}

void Device::disconnect_handler() {
    for (int id : {kDeactivationTimer, kQuietCheckTimer, kUnresponsiveTimer}) {
        if (timers_[std::size_t(id)]) {
            timers_[std::size_t(id)]->stop();
        }
    }
    unresponsive_.store(false);
    if (connection_type_ == 0) {
        usb_tracking_.store(true);
        usb_connected_.store(false);
    }
    connected_ = false;
    if (published_state_ != 1) {
        published_state_ = 1;
        auto self = shared_from_this();
        Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onDisconnect(self); },
                                            "Device::Connect::onDisconnect");
    }
}

void Device::republish_connect(const std::shared_ptr<Device>& self) {
    published_state_ = 1;
    Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onDisconnect(self); },
                                        "Device::Connect::onDisconnect");
    published_state_ = 2;
    publish_connect(false, false);
    publish_connect(true, false);
}

void Device::wireless_status_handler(bool, bool b1, bool) {
    if (!b1 || settings_check_running_ || published_state_ != 2) {
        return;
    }
    auto self = shared_from_this();
    if (!configuration_handling_) {
        republish_connect(self);
        return;
    }
    settings_check_running_ = true;
    std::weak_ptr<Device> weak = self;
    auto examined = examine_configuration_async();
    examined.via(device_executor());
    examined
        .then(
            [weak](future<void> f) {
                auto device = weak.lock();
                if (!device) {
                    return;
                }
                device->settings_check_running_ = false;
                try {
                    f.get();
                } catch (const PortixExceptionNotConnected&) {
                } catch (...) {
                    if (device->published_state_ == 2) {
                        device->republish_connect(device);
                    }
                }
            },
            "use settings_retained result to produce onConnect(bool) events")
        .ignore();
}

void Device::quiet_check() {
    if (published_state_ != 2) {
        return;
    }
    std::lock_guard lock(report_time_mutex_);
    if (host_->now_ns() - last_report_ns_ < 1'000'000'000) {
        if (timers_[kQuietCheckTimer]) {
            timers_[kQuietCheckTimer]->start_if_idle(1000);
        }
        return;
    }
    if (configuration_handling_ && has_configuration()) {
        wireless_status_handler(false, true, false);
    } else {
        arm_firmware_check();
        request_async({}, 0, {}, {}, 0, 0).ignore();
    }
}

void Device::onTimerEvent(int id) {
    switch (id) {
    case kDeactivationTimer:
        if (configuration_handling_ && !active_.load()) {
            deactivate();
        }
        break;
    case kCacheWriteTimer:
        write_cache_file();
        break;
    case kQuietCheckTimer:
        quiet_check();
        break;
    case kUnresponsiveTimer:
        if (unresponsive_.exchange(false)) {
            auto self = shared_from_this();
            Producer<IIDevice::Connect>::notify(
                [self](IIDevice::Connect* s) { s->onUnresponsiveTimeout(self); },
                "Device::Connect::onUnresponsiveTimeout");
        }
        break;
    default:
        break;
    }
}

void Device::onActiveChanged(bool active) {
    if (active_.load() == active) {
        return;
    }
    active_.store(active);
    if (!set_up_ || !transport_->is_connected()) {
        return;
    }
    if (active) {
        if (timers_[kDeactivationTimer]) {
            timers_[kDeactivationTimer]->stop();
        }
        connect_handler();
    } else {
        disconnect_handler();
        if (has_configuration() && timers_[kDeactivationTimer]) {
            timers_[kDeactivationTimer]->start(5000);
        }
    }
}

void Device::onPowerChange(bool suspending) {
    suspended_.store(suspending && host_->config_value(config_item::fail_on_suspend));
}

void Device::recheck_connection() {
    std::weak_ptr<Device> weak = weak_from_this();
    device_executor()
        .async(
            [weak] {
                auto device = weak.lock();
                if (device && device->set_up_ && device->transport_->is_connected()) {
                    device->connect_handler();
                }
            },
            "recheck_connection")
        .ignore();
}

} // namespace portix
