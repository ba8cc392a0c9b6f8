#include "features/arbalest/Feature0100DeviceInfo.hpp"

#include "core/make_ready_future.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetHardwareInfo = 0;
constexpr int kGetFirmwareVersion = 1;
constexpr int kGetSerialNumber = 2;
constexpr int kGetUpTime = 3;
constexpr int kFactoryReset = 4;

// First feature versions of the operations that older devices lack.
constexpr unsigned kEntityVersion = 6;
constexpr unsigned kUpTimeVersion = 2;
constexpr unsigned kFactoryResetVersion = 4;

template <class T>
future<T> not_available(const char* text) {
    return make_exceptional_future<T>(PortixExceptionArbppInvalidFeature(text));
}

std::string text_of(const std::vector<Byte>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Missing bytes of the 9-byte record read as 0.
IIFeature0100DeviceInfo::GetHardwareInfoResponse decode_hardware(const std::vector<Byte>& p) {
    const std::uint32_t flags = payload::u8(p, 7);
    return {payload::u8(p, 0), payload::u8(p, 1),   payload::be16(p, 2),
            flags & 0x01,      (flags >> 1) & 0x01, payload::u8(p, 8)};
}

// The 11-byte record: byte 4 is the length of the string from byte 5 on, byte
// 10 the bit fields. A length above 5 runs into byte 10 and beyond the record;
// the string then takes the reply's own bytes and zeros where the reply ends,
// so it always has the length the device gave and nothing past the reply is
// read.
IIFeature0100DeviceInfo::GetFirmwareVersionResponse decode_firmware(const std::vector<Byte>& p) {
    const std::uint32_t bits = payload::u8(p, 10);
    return {payload::u8(p, 0),   payload::u8(p, 1),
            payload::be16(p, 2), text_of(payload::slice(p, 5, payload::u8(p, 4))),
            bits & 0xC0,         (bits & 0x20) != 0,
            bits & 0x1F};
}

// [length, bytes...]: the string has the length the device gave, zero-filled
// where the reply ends; a reply of one byte carries no string.
IIFeature0100DeviceInfo::GetSerialNumberResponse decode_serial(const std::vector<Byte>& p) {
    if (p.size() < 2) {
        return {};
    }
    return {text_of(payload::slice(p, 1, payload::u8(p, 0)))};
}

IIFeature0100DeviceInfo::GetUpTimeResponse decode_up_time(const std::vector<Byte>& p) {
    return {payload::be32(p, 0)};
}

} // namespace

Feature0100DeviceInfo::Feature0100DeviceInfo(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature0100DeviceInfo::GetHardwareInfoResponse> Feature0100DeviceInfo::getHardwareInfo() {
    return kit::request_async(*this, {.function = kGetHardwareInfo, .cache_mode = kit::kCacheable},
                              "decoding Feature0100DeviceInfo::getHardwareInfo", &decode_hardware);
}

future<IIFeature0100DeviceInfo::GetFirmwareVersionResponse>
Feature0100DeviceInfo::getFirmwareVersion(std::uint8_t entity) {
    std::vector<Byte> params;
    if (static_cast<unsigned>(version()) >= kEntityVersion) {
        params.push_back(static_cast<Byte>(entity));
    } else if (entity != 0) {
        return not_available<GetFirmwareVersionResponse>(
            "getFirmwareVersion with entity parameter is not available for this feature version");
    }
    return kit::request_async(*this, {.function = kGetFirmwareVersion, .params = std::move(params)},
                              "decoding Feature0100DeviceInfo::getFirmwareVersion",
                              &decode_firmware);
}

future<IIFeature0100DeviceInfo::GetSerialNumberResponse> Feature0100DeviceInfo::getSerialNumber() {
    return kit::request_async(*this, {.function = kGetSerialNumber, .cache_mode = kit::kCacheable},
                              "decoding Feature0100DeviceInfo::getSerialNumber", &decode_serial);
}

future<IIFeature0100DeviceInfo::GetUpTimeResponse> Feature0100DeviceInfo::getUpTime() {
    if (static_cast<unsigned>(version()) < kUpTimeVersion) {
        return not_available<GetUpTimeResponse>(
            "getUpTime is not available for this feature version");
    }
    return kit::request_async(*this, {.function = kGetUpTime},
                              "decoding Feature0100DeviceInfo::getUpTime", &decode_up_time);
}

future<void> Feature0100DeviceInfo::factoryReset(std::string value) {
    if (static_cast<unsigned>(version()) < kFactoryResetVersion) {
        return not_available<void>("factoryReset is not available for this feature version");
    }
    std::vector<Byte> params{static_cast<Byte>(value.size())};
    params.insert(params.end(), value.begin(), value.end());
    return kit::request_async(*this, {.function = kFactoryReset, .params = std::move(params)},
                              "ignoring Feature0100DeviceInfo::factoryReset response");
}

} // namespace portix
