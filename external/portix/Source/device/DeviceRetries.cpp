// The attempt loop around a transmission: pings, back-off, firmware check,
// closing handles, hardware resets and the unresponsive state.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/BackOff.hpp"
#include "device/PerformanceCounter.hpp"
#include "features/DeviceRequest.hpp"
#include "features/Feature0003FirmwareInfo.hpp"
#include "features/UnitIdExceptions.hpp"

#include "device/HardwareResetLimit.hpp"
#include <algorithm>

#include <chrono>
#include <cstdlib>

namespace portix {

namespace {

std::string hex4_upper(int value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    for (int i = 0; i < 4; ++i) {
        out[std::size_t(3 - i)] = digits[(value >> (4 * i)) & 0x0F];
    }
    return out;
}

} // namespace

bool Device::is_retryable(ErrorCode code) {
    switch (code) {
    case ErrorCode::NoResponse:
    case ErrorCode::CannotOpenHandleToDevice:
    case ErrorCode::Vxp10ConnectFail:
    case ErrorCode::Vxp10Busy:
    case ErrorCode::Vxp10ResourceError:
    case ErrorCode::WriteTimeout:
    case ErrorCode::Vxp20Busy:
    case ErrorCode::SpuriousWriteError:
    case ErrorCode::SwidConflict:
    case ErrorCode::ArbppTimeout:
    case ErrorCode::ArbppMalformed:
        return true;
    default:
        return false;
    }
}

int Device::back_off_ms(int attempt) {
    return std::rand() % 500 + back_off_base_ms(attempt);
}

void Device::send_sentry(int severity, int category, const std::string& text, bool flagged) {
    // The host outlives its devices: it is the manager that owns them.
    host_->sentry_event(severity, category, text, flagged);
}

std::string Device::firmware_suffix() {
    std::lock_guard lock(device_info_mutex_);
    if (firmware_string_.empty()) {
        return {};
    }
    return " (" + firmware_string_.substr(0, 12) + ")";
}

void Device::hardware_reset_on_jobqueue() {
    HardwareResetLimit::process().reset_if_allowed(performance_counter_ns(),
                                                   [this] { return transport_->hardware_reset(); });
}

void Device::close_handles_and_wait() {
    std::weak_ptr<Device> weak = weak_from_this();
    auto closed = device_executor().async(
        [weak] {
            if (auto device = weak.lock()) {
                device->transport_->close();
            }
        },
        "close_handles_on_jobqueue");
    write_complete(std::move(closed));
}

int Device::choose_software_id() {
    if (software_id_conflict_.load()) {
        std::lock_guard lock(usage_mutex_);
        int best = 1;
        std::uint32_t lowest = usage_counter_;
        for (int id = 1; id <= 15; ++id) {
            if (usage_stamps_[std::size_t(id)] <= lowest) {
                best = id;
                lowest = usage_stamps_[std::size_t(id)];
            }
        }
        software_id_.store(best);
        software_id_conflict_.store(false);
    }
    return software_id_.load();
}

std::shared_ptr<DeviceRequest> Device::direct_request(std::vector<Byte> bytes) {
    auto request = std::make_shared<DeviceRequest>(bytes, 0, std::vector<std::uint32_t>{},
                                                   feature_table_.protocol(), 0u);
    request->set_software_id(software_id());
    request->set_pre_write_hook(true);
    transmit(request);
    return request;
}

namespace {

// The reply grown with zeros to at least `size` bytes, from byte 4 on.
std::vector<Byte> reply_payload(std::vector<Byte> reply, std::size_t size) {
    if (reply.size() < size) {
        reply.resize(size, 0);
    }
    return std::vector<Byte>(reply.begin() + 4, reply.end());
}

} // namespace

std::string Device::read_firmware_entity(int index, int entity, bool active_only, bool with_unit_id,
                                         std::uint32_t unit_id) {
    auto request = direct_request(
        {0x10, 0xFF, Byte(index), Byte(0x10 | software_id()), Byte(entity), 0x00, 0x00});
    if (!request->error_from_response()) {
        return {};
    }
    return Feature0003FirmwareInfo::FormatFwInfo(reply_payload(request->response(), 16),
                                                 active_only, with_unit_id, unit_id);
}

std::string Device::find_firmware_text(int index, int version, bool fallback) {
    if (version == 0) {
        return read_firmware_entity(index, 0, false, false, 0);
    }
    auto request = direct_request({0x10, 0xFF, Byte(index), Byte(software_id()), 0x00, 0x00, 0x00});
    if (!request->error_from_response()) {
        return {};
    }
    std::uint32_t count = 0;
    std::uint32_t unit_id = 0;
    Feature0003FirmwareInfo::DecodeEntityCount(reply_payload(request->response(), 16), &count,
                                               &unit_id);
    if (unit_id_excepted(product_id_)) {
        unit_id = 0;
    }
    int known_entity = 0;
    {
        std::lock_guard lock(device_info_mutex_);
        known_entity = fwinfo_entity_;
    }
    if (known_entity >= 0 && std::uint32_t(known_entity) < count) {
        auto text = read_firmware_entity(index, known_entity, true, true, unit_id);
        if (!text.empty()) {
            return text;
        }
        if (last_error_status().code == ErrorCode::NotConnected) {
            return {};
        }
    }
    for (std::uint32_t entity = 0; entity < count; ++entity) {
        if (int(entity) == known_entity) {
            continue;
        }
        auto text = read_firmware_entity(index, int(entity), true, true, unit_id);
        if (!text.empty()) {
            std::lock_guard lock(device_info_mutex_);
            fwinfo_entity_ = int(entity);
            return text;
        }
        if (last_error_status().code != ErrorCode::NotActive) {
            return {};
        }
    }
    if (fallback) {
        return read_firmware_entity(index, 0, false, true, unit_id);
    }
    set_last_error_code(ErrorCode::NotActive);
    return {};
}

std::string Device::read_firmware_text() {
    int index = 0;
    int version = 0;
    {
        std::lock_guard lock(device_info_mutex_);
        index = fwinfo_index_;
        version = fwinfo_version_;
    }
    if (index != 0) {
        auto text = find_firmware_text(index, version, false);
        if (!text.empty() || last_error_status().code == ErrorCode::NotConnected) {
            return text;
        }
    }
    auto request = direct_request({0x10, 0xFF, 0x00, Byte(software_id()), 0x00, 0x03, 0x00});
    if (!request->error_from_response()) {
        return {};
    }
    auto reply = request->response();
    if (reply.size() < 7) {
        reply.resize(7, 0);
    }
    index = reply[4];
    version = reply[6];
    {
        std::lock_guard lock(device_info_mutex_);
        fwinfo_index_ = index;
        fwinfo_version_ = version;
    }
    return find_firmware_text(index, version, true);
}

bool Device::check_firmware_unchanged() {
    if (!firmware_check_armed_.load()) {
        return true;
    }
    const std::string reference = firmware_string();
    if (reference.empty()) {
        firmware_check_armed_.store(false);
        return true;
    }
    std::string text;
    for (int i = 0; i < 5 && text.empty(); ++i) {
        text = read_firmware_text();
        if (text.empty() && !is_retryable(last_error_status().code)) {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    firmware_check_armed_.store(false);
    if (text == reference) {
        return true;
    }
    {
        std::lock_guard lock(device_info_mutex_);
        firmware_string_.clear();
    }
    std::weak_ptr<Device> weak = weak_from_this();
    auto forgotten = device_executor().async(
        [weak] {
            if (auto device = weak.lock()) {
                device->full_forget();
            }
        },
        "forget cached device info");
    forgotten.via(device_executor());
    forgotten
        .then(
            [weak](future<void> done) {
                done.get();
                if (auto device = weak.lock()) {
                    device->Producer<IIDevice::Connect>::notify(
                        [device](IIDevice::Connect* s) { s->onFirmwareChanged(device); },
                        "Device::Connect::onFirmwareChanged");
                }
            },
            "report FW changed")
        .ignore();
    set_last_error_code(ErrorCode::FwVersionChanged);
    return false;
}

void Device::attempt_loop(const std::shared_ptr<DeviceRequest>& request) {
    const bool vlp = (request->options() & DeviceRequest::kOptionFragmented) != 0;
    const std::size_t cls = vlp ? 1 : 0;
    auto& ping_flag = ping_before_next_attempt_[cls];
    auto& back_off_flag = back_off_before_next_attempt_[cls];
    const bool busy_retry = host_->config_value(config_item::busy_retry);

    auto fail = [&](ErrorCode code) {
        request->set_status(code);
        request_failed_.store(true);
        finish_request(request);
    };
    auto fail_with_status = [&] {
        request_failed_.store(true);
        finish_request(request);
    };

    if ((request->options() & DeviceRequest::kOptionPingFirst) != 0 ||
        (buffered_response_mode_.load() && !vlp)) {
        ping_flag.store(true);
    }
    int attempt = 0;
    int silent = 0;
    int previous_attempt = -1;
    // A peer that keeps producing reports keeps clearing the silent count;
    // this bounds the loop whatever the reports look like.
    int rounds = 0;
    const int max_rounds = 4 * (std::max(max_retries_.load(), 0) + 1) + 16;

    // Counts one failed round with error `code`.
    auto count_failure = [&](ErrorCode code) {
        if (code == ErrorCode::NoResponse && no_report_since_attempt_.load()) {
            ++silent;
        } else {
            ++attempt;
            back_off_flag.store(true);
        }
    };

    if (max_retries_.load() >= 0) {
        for (;;) {
            if (++rounds > max_rounds) {
                break;
            }
            no_report_since_attempt_.store(true);
            if (attempt != previous_attempt) {
                silent = 0;
                previous_attempt = attempt;
            }
            if (hardware_reset_threshold_ != 0 && silent >= hardware_reset_threshold_) {
                std::weak_ptr<Device> weak = weak_from_this();
                device_executor()
                    .async(
                        [weak] {
                            if (auto device = weak.lock()) {
                                device->hardware_reset_on_jobqueue();
                            }
                        },
                        "hardware_reset_on_jobqueue")
                    .ignore();
            }
            if (silent > unresponsive_threshold_.load()) {
                if (interval_cap_s_.load() == 0) {
                    request->set_status(ErrorCode::NoResponse);
                    finish_request(request);
                    return;
                }
                unresponsive_.store(true);
                auto self = shared_from_this();
                Producer<IIDevice::Connect>::notify(
                    [self](IIDevice::Connect* s) { s->onUnresponsive(self); },
                    "Device::Connect::onUnresponsive");
                const unsigned interval = recheck_interval_s_.load();
                if (interval < 4294967u) {
                    if (timers_[kUnresponsiveTimer]) {
                        timers_[kUnresponsiveTimer]->start(int(interval * 1000u));
                    }
                    recheck_interval_s_.store(std::min(interval_cap_s_.load(), 2 * interval));
                }
                request->set_status(ErrorCode::NoResponse);
                finish_request(request);
                return;
            }
            if (suspended_.load() && silent + attempt > 0) {
                fail(ErrorCode::Suspending);
                return;
            }
            if (silent >= 2) {
                send_sentry(3, 1,
                            "device pid 0x" + hex4_upper(product_id_) + " after " +
                                std::to_string(silent) + " no response, closing handles" +
                                firmware_suffix(),
                            false);
                close_handles_and_wait();
            }
            if (back_off_flag.load()) {
                const auto wait = std::chrono::milliseconds(back_off_ms(attempt));
                std::unique_lock lock(channel_->write_mutex);
                channel_->back_off_condition.wait_for(
                    lock, wait, [this] { return transport_down_.load() || channel_->write_stop; });
                back_off_flag.store(false);
            }
            bool next_round = false;
            if (ping_flag.exchange(false) && feature_table_.has_feature_protocol()) {
                const int kind = vlp ? 5 : feature_table_.protocol();
                const int ping_byte = random_between(16, 255);
                const int swid = choose_software_id();
                auto ping = DeviceRequest::make_ping(swid, ping_byte, kind);
                ping->set_pre_write_hook(true);
                transmit(ping);
                bool answered = ping->error_from_response();
                const ErrorCode error = last_error_status().code;
                if (!answered && busy_retry && error == ErrorCode::Vxp20Busy) {
                    answered = true;
                }
                if (answered) {
                    if (ping_flag.load()) {
                        next_round = true;
                    }
                } else if (!is_retryable(error)) {
                    request->store_last_error();
                    fail_with_status();
                    return;
                } else {
                    ping_flag.store(true);
                    count_failure(error);
                    next_round = true;
                }
            }
            if (!next_round) {
                if (!vlp && !check_firmware_unchanged()) {
                    const ErrorCode error = last_error_status().code;
                    if (!(error == ErrorCode::Vxp20Busy && busy_retry)) {
                        if (!is_retryable(error)) {
                            request->store_last_error();
                            fail_with_status();
                            return;
                        }
                        ping_flag.store(true);
                        count_failure(error);
                        next_round = true;
                    }
                }
            }
            if (!next_round) {
                if (request->request_bytes().empty()) {
                    finish_request(request);
                    return;
                }
                if (feature_table_.has_feature_protocol()) {
                    request->set_software_id(software_id());
                }
                request->set_pre_write_hook(true);
                transmit(request);
                if (request->error_from_response()) {
                    if (request->cache_mode() == 1) {
                        cache_store(request);
                    }
                    if (silent >= 2) {
                        send_sentry(3, 1,
                                    "device pid 0x" + hex4_upper(product_id_) + " after " +
                                        std::to_string(silent) + " no response, recovered" +
                                        firmware_suffix(),
                                    false);
                    }
                    finish_request(request);
                    return;
                }
                if ((request->options() & DeviceRequest::kOptionNoRetry) != 0) {
                    fail_with_status();
                    return;
                }
                const ErrorCode error = last_error_status().code;
                if (error == ErrorCode::Vxp20Busy && busy_retry) {
                    ++attempt;
                    back_off_flag.store(true);
                    request->clear_status();
                } else if (is_retryable(error)) {
                    ping_flag.store(true);
                    if (error == ErrorCode::NoResponse) {
                        arm_firmware_check();
                    }
                    count_failure(error);
                    request->clear_status();
                } else {
                    if (error != ErrorCode::Vxp20InvalidFunctionId) {
                        request_failed_.store(true);
                    }
                    finish_request(request);
                    return;
                }
            }
            if (attempt > max_retries_.load()) {
                break;
            }
        }
    }
    fail(ErrorCode::NoResponse);
}

} // namespace portix
