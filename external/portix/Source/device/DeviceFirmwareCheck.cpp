// The firmware check before an attempt: reading the firmware information
// directly and noticing a firmware change.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/DeviceRequest.hpp"
#include "features/discovery/interfaces/IFeature0003FirmwareInfo.hpp"
#include "features/framework/UnitIdExceptions.hpp"

namespace portix {

// Builds an uncached request from raw bytes with no match positions or options, for the protocol
// the feature table reports, puts the device's software id into the low nibble of byte 3 and hands
// it to the transmitter; callers read the outcome from the returned request.
std::shared_ptr<DeviceRequest> Device::direct_request(std::vector<Byte> bytes) {
    auto request = std::make_shared<DeviceRequest>(bytes, 0, std::vector<std::uint32_t>{},
                                                   feature_table_.protocol(), 0u);
    request->set_software_id(software_id());
    request->set_pre_write_hook(true);
    transmitter_.transmit(request);
    return request;
}

namespace {

// The reply grown with zeros to at least `size` bytes, from byte 4 on.
std::vector<Byte> reply_payload(std::vector<Byte> reply, std::size_t size) {
    // With size 16, a 10-byte reply is padded to 16 bytes and yields a 12-byte payload; a longer
    // reply keeps every byte.
    if (reply.size() < size) {
        reply.resize(size, 0);
    }
    return std::vector<Byte>(reply.begin() + 4, reply.end());
}

} // namespace

std::string Device::read_firmware_entity(int index, int entity, bool active_only, bool with_unit_id,
                                         std::uint32_t unit_id) {
    // The entity goes in byte 4; byte 3 differs from the count request in find_firmware_text only
    // in its high nibble, which set_software_id keeps.
    auto request = direct_request(
        {0x10, 0xFF, Byte(index), Byte(0x10 | software_id()), Byte(entity), 0x00, 0x00});
    // error_from_response is true only for a good reply; otherwise it has already set the last
    // error, which callers inspect after an empty result.
    if (!request->error_from_response()) {
        return {};
    }
    return IFeature0003FirmwareInfo::FormatFwInfo(reply_payload(request->response(), 16),
                                                  active_only, with_unit_id, unit_id);
}

std::string Device::find_firmware_text(int index, int version, bool fallback) {
    // Version 0 has no entity count to read, so entity 0 is read without the active filter or a
    // unit id.
    if (version == 0) {
        return read_firmware_entity(index, 0, false, false, 0);
    }
    auto request = direct_request({0x10, 0xFF, Byte(index), Byte(software_id()), 0x00, 0x00, 0x00});
    if (!request->error_from_response()) {
        return {};
    }
    std::uint32_t count = 0;
    std::uint32_t unit_id = 0;
    IFeature0003FirmwareInfo::DecodeEntityCount(reply_payload(request->response(), 16), &count,
                                                &unit_id);
    if (unit_id_excepted(product_id_)) {
        unit_id = 0;
    }
    const int known_entity = firmware_.location().entity;
    // The remembered entity is tried first, and here only a lost connection stops the search; for
    // count 3 and remembered entity 1 the order is 1, 0, 2.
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
            firmware_.set_entity(int(entity));
            return text;
        }
        // Only NotActive lets the search move on to the next entity.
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
    const auto known = firmware_.location();
    int index = known.index;
    int version = known.version;
    // A remembered index is read without fallback; an empty result other than a lost connection
    // falls through to finding the index again.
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
    // The padding makes bytes 4 and 6 exist; they are stored as the new location before the
    // search, which may fall back to entity 0.
    index = reply[4];
    version = reply[6];
    firmware_.set_feature(index, version);
    return find_firmware_text(index, version, true);
}

bool Device::check_firmware_unchanged() {
    // The failed reads below return without disarming, so the check runs again on the next call.
    if (!firmware_.check_armed()) {
        return true;
    }
    const std::string reference = firmware_.text();
    if (reference.empty()) {
        firmware_.disarm_check();
        return true;
    }
    std::string text;
    // At most five reads; an error that RetryPolicy does not retry stops at once and keeps that
    // last error.
    for (int i = 0; i < 5 && text.empty(); ++i) {
        text = read_firmware_text();
        if (text.empty() && !RetryPolicy::is_retryable(last_error_status().code)) {
            return false;
        }
    }
    if (text.empty()) {
        return false;
    }
    firmware_.disarm_check();
    if (text == reference) {
        return true;
    }
    // A different text is dropped and a full forget is queued; observers hear of the change only
    // after the forget has run and only while the device still exists, and the caller sees
    // FwVersionChanged.
    firmware_.clear_text();
    std::weak_ptr<Device> weak = weak_from_this();
    post_job(&Device::full_forget, "forget cached device info")
        .via(device_executor())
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

} // namespace portix
