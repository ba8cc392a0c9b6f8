// The connection sequence: transport and manager events, the connect and
// disconnect events the device publishes, the quiet check and the timers.

#include "device/Device.hpp"

#include "core/PortixException.hpp"

namespace portix {

// Runs start_connecting later through post_job instead of inside the subscription call; the
// returned future is dropped.
void Device::on_subscribe(IIDevice::Connect*) {
    post_job(&Device::start_connecting, "Dev on_subscribe start_connecting").ignore();
}

void Device::onConnect(std::shared_ptr<IHardwareDevice>) {
    connect_handler();
}

void Device::onDisconnect(std::shared_ptr<IHardwareDevice>) {
    disconnect_handler();
}

void Device::onAccessDenied() {
    auto self = shared_from_this();
    // Capturing self as a shared_ptr keeps the device alive for as long as the notification lambda
    // exists.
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

// Only marks the transport down, wakes the channel's back-off and drops pending sends; it
// publishes nothing and leaves published_state_ and the timers alone, which stay for
// disconnect_handler.
void Device::fast_disconnect_handler() {
    transport_down_.store(true);
    channel_->wake_back_off();
    transmitter_.drop_pending();
}

// with_settings picks the onConnect overload: false sends onConnect(self), true sends
// onConnect(self, settings_retained). connect_handler sends the plain form first and the settings
// form after it.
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
    // A connect posted before the close, or a held-back one whose quiet second
    // ended after it, must not bring a removed device back.
    if (closed_.load()) {
        return;
    }
    // The transport is marked up here, before the closed and active checks below can return, so
    // even an inactive device records a live transport.
    transmitter_.clear_transport_recheck();
    transport_down_.store(false);
    // Connection type 0 also keeps the usb flags; disconnect_handler clears usb_connected_ for the
    // same type.
    if (connection_type_ == 0) {
        usb_tracking_.store(true);
        usb_connected_.store(true);
    }
    subscribe_reports();
    // An inactive device subscribes to reports but publishes no connect; with a configuration it
    // arms the deactivation timer for 5000, whose event calls deactivate if configuration handling
    // is on and the device is still inactive.
    if (!active_.load()) {
        if (has_configuration() && timers_[kDeactivationTimer]) {
            timers_[kDeactivationTimer]->start(5000);
        }
        return;
    }
    // on_connect returns true when it holds this connect back.
    if (delay_connect_.on_connect()) {
        return; // the delay runs this handler again once the transport is quiet
    }
    transmitter_.leave_buffered_response_mode();
    connected_ = true;
    // A repeated connect while already published as Connected only arms the quiet check for 1000,
    // and start_if_idle leaves a running check untouched.
    if (published_state_ == ConnectionState::Connected) {
        if (timers_[kQuietCheckTimer]) {
            timers_[kQuietCheckTimer]->start_if_idle(1000);
        }
        return;
    }
    published_state_ = ConnectionState::Connected;
    publish_connect(false, false);
    // Without configuration handling the settings event follows at once with retained false;
    // otherwise it waits for examine_then to report whether the settings were retained.
    if (!configuration_handling_) {
        arm_firmware_check();
        publish_connect(true, false);
        return;
    }
    examine_then([](Device& device, bool retained) { device.publish_connect(true, retained); });
}

void Device::disconnect_handler() {
    // The cache write timer is not in this list, so a pending cache write still fires after a
    // disconnect.
    for (int id : {kDeactivationTimer, kQuietCheckTimer, kUnresponsiveTimer}) {
        if (timers_[std::size_t(id)]) {
            timers_[std::size_t(id)]->stop();
        }
    }
    unresponsive_.store(false);
    delay_connect_.on_disconnect();
    if (connection_type_ == 0) {
        usb_tracking_.store(true);
        usb_connected_.store(false);
    }
    connected_ = false;
    // Only a change of state publishes onDisconnect, so a second disconnect in a row sends no
    // second event.
    if (published_state_ != ConnectionState::Disconnected) {
        published_state_ = ConnectionState::Disconnected;
        auto self = shared_from_this();
        Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onDisconnect(self); },
                                            "Device::Connect::onDisconnect");
    }
}

// Sends subscribers a full onDisconnect then both onConnect forms with retained false, whatever
// the earlier published state; callers only reach it while published as Connected.
void Device::republish_connect(const std::shared_ptr<Device>& self) {
    published_state_ = ConnectionState::Disconnected;
    Producer<IIDevice::Connect>::notify([self](IIDevice::Connect* s) { s->onDisconnect(self); },
                                        "Device::Connect::onDisconnect");
    published_state_ = ConnectionState::Connected;
    publish_connect(false, false);
    publish_connect(true, false);
}

void Device::wireless_status_handler(bool, bool b1, bool) {
    // Only the second flag is read; the event is ignored while a settings check runs or while the
    // device is not published as Connected.
    if (!b1 || settings_check_running_ || published_state_ != ConnectionState::Connected) {
        return;
    }
    auto self = shared_from_this();
    if (!configuration_handling_) {
        republish_connect(self);
        return;
    }
    examine_then([](Device& device, bool retained) {
        // After the check the connect is republished only if the settings were lost and the device
        // is still Connected.
        if (!retained && device.published_state_ == ConnectionState::Connected) {
            device.republish_connect(device.shared_from_this());
        }
    });
}

void Device::examine_then(void (*settled)(Device& device, bool retained)) {
    // The flag stays set until the continuation runs and blocks wireless_status_handler from
    // starting a second check meanwhile.
    settings_check_running_ = true;
    // A weak pointer lets the device be released during the check; the continuation then does
    // nothing.
    std::weak_ptr<Device> weak = weak_from_this();
    examine_configuration_async()
        .via(device_executor())
        .then(
            [weak, settled](future<void> f) {
                auto device = weak.lock();
                if (!device) {
                    return;
                }
                device->settings_check_running_ = false;
                bool retained = true;
                try {
                    // Success gives retained true; any failure but not-connected gives retained
                    // false. On not-connected the flag is already cleared but settled is not
                    // called.
                    f.get();
                } catch (const PortixExceptionNotConnected&) {
                    // Gone meanwhile: the disconnect tells the rest.
                    return;
                } catch (...) {
                    retained = false;
                }
                settled(*device, retained);
            },
            "use settings_retained result to produce onConnect(bool) events")
        .ignore();
}

// Repeats itself every 1000 while reports keep arriving: with the last report 400 ms old,
// 1'000'000'000 ns has not passed, so it re-arms and returns; only after a full second without
// reports does it act.
void Device::quiet_check() {
    if (published_state_ != ConnectionState::Connected) {
        return;
    }
    // The lock guards last_report_ns_ for the comparison below.
    std::lock_guard lock(report_time_mutex_);
    if (host_->now_ns() - last_report_ns_ < 1'000'000'000) {
        if (timers_[kQuietCheckTimer]) {
            timers_[kQuietCheckTimer]->start_if_idle(1000);
        }
        return;
    }
    // With configuration handling and a configuration, the quiet device goes through the wireless
    // status path, which re-examines settings; otherwise a firmware check is armed and a
    // request_async with empty and zero arguments is sent.
    if (configuration_handling_ && has_configuration()) {
        wireless_status_handler(false, true, false);
    } else {
        arm_firmware_check();
        request_async({}, 0, {}, {}, 0, 0).ignore();
    }
}

void Device::onTimerEvent(int id) {
    // Posted before the close stopped the timers: a removed device neither
    // checks nor announces anything any more (close wrote the cache itself).
    if (closed_.load()) {
        return;
    }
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
        // exchange clears the flag, so each setting of unresponsive_ yields at most one timeout
        // event; disconnect_handler clears it too.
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
    // The new value is stored even before set-up, but handlers run only once set up and with the
    // transport connected.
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
        // Going inactive publishes onDisconnect first, then arms the deactivation timer for 5000
        // if there is a configuration.
        disconnect_handler();
        if (has_configuration() && timers_[kDeactivationTimer]) {
            timers_[kDeactivationTimer]->start(5000);
        }
    }
}

void Device::onPowerChange(bool suspending) {
    // suspended_ becomes true only when suspending with FailOnSuspend set; any resume clears it.
    suspended_.store(suspending && host_->config_value(ConfigItem::FailOnSuspend));
}

void Device::recheck_connection() {
    std::weak_ptr<Device> weak = weak_from_this();
    // Runs on the device executor; a device released before then, not set up, or with its
    // transport down is skipped.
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
