/*
 * Reads and sets a pointer sensor's DPI through four function numbers: a sensor count, a DPI list
 * with an optional step, the current and default DPI, and a setter. The feature's version is
 * looked up once through the root feature, and it decides whether a set carries a fourth byte.
 * SetSensorDpiInRange fetches the list first and clamps the value between its first and last
 * entries before setting it.
 */
#include "features/input/Feature2201AdjustableDPI.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetSensorCount = 0;
constexpr int kGetSensorDpiList = 1;
constexpr int kGetSensorDpi = 2;
constexpr int kSetSensorDpi = 3;

constexpr std::uint16_t kFeatureId = 0x2201;
// From this version on a DPI request carries its fourth byte.
constexpr int kFourthByteVersion = 2;

// Byte 0 echoes the sensor, and at least two two-byte entries follow it.
constexpr std::size_t kShortestList = 5;
constexpr std::size_t kDefaultDpiLength = 5;
// An entry whose high byte is this carries the step in its low byte rather than a DPI.
constexpr std::uint8_t kStepEntry = 0xE0;

} // namespace

Feature2201AdjustableDPI::Feature2201AdjustableDPI(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

int Feature2201AdjustableDPI::version() {
    // The atomic cache is handed over so a successful lookup is kept for later calls.
    return kit::root_version(*this, kFeatureId, 1, cached_version_);
}

bool Feature2201AdjustableDPI::GetSensorCount(unsigned int& count) {
    const auto p = kit::request(
        *this, {.function = kGetSensorCount, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    count = payload::u8(*p, 0);
    return true;
}

bool Feature2201AdjustableDPI::GetSensorDpiList(std::vector<std::uint16_t>& list,
                                                unsigned int& step, std::uint8_t sensor) {
    // Both outputs are cleared first, so a failed call leaves an empty list and a zero step.
    step = 0;
    list.clear();
    const auto p = kit::request(*this, {.function = kGetSensorDpiList,
                                        .params = {sensor},
                                        .cache_mode = kit::kCacheable,
                                        .min_length = kShortestList});
    if (!p) {
        return false;
    }
    // A reply for another sensor is rejected.
    if (payload::u8(*p, 0) != sensor) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    for (std::size_t i = 1; i < p->size(); i += 2) {
        if (!payload::has(*p, i, 2)) {
            // Half an entry at the end: the list was cut off.
            set_last_error_code(ErrorCode::CommandResponseInvalid);
            return false;
        }
        const auto entry = payload::be16(*p, i);
        // A zero entry ends the list early, and the bytes after it are not read.
        if (entry == 0) {
            return true;
        }
        // For example, 0xE064 sets the step to 100, while 0x0320 appends 800. A later step entry
        // overwrites an earlier one.
        if ((entry >> 8) == kStepEntry) {
            step = entry & 0xFF;
        } else {
            list.push_back(entry);
        }
    }
    return true;
}

bool Feature2201AdjustableDPI::GetSensorDpi(std::uint16_t& dpi, std::uint8_t sensor) {
    dpi = 0;
    const auto p =
        kit::request(*this, {.function = kGetSensorDpi, .params = {sensor}, .min_length = 3});
    if (!p) {
        return false;
    }
    // Byte 0 holds the sensor; the current DPI is in bytes 1 and 2.
    dpi = payload::be16(*p, 1);
    return true;
}

bool Feature2201AdjustableDPI::GetDefaultSensorDpi(std::uint16_t& dpi, std::uint8_t sensor) {
    dpi = 0;
    // Five bytes long before the call: send() zero-fills a shorter answer.
    std::vector<Byte> response(kDefaultDpiLength, Byte{0});
    if (!send(kGetSensorDpi, {sensor}, response, kit::kCacheable)) {
        return false;
    }
    // Reads bytes 3 and 4 of the same function's reply; a three-byte reply leaves them zero, so
    // dpi is 0.
    dpi = payload::be16(response, 3);
    return true;
}

bool Feature2201AdjustableDPI::SetSensorDpi(std::uint16_t dpi, std::uint8_t sensor,
                                            std::uint8_t fourth) {
    // Sensor first, then the DPI high byte and low byte: 1600 (0x0640) goes out as sensor, 0x06,
    // 0x40.
    std::vector<Byte> params{sensor, static_cast<Byte>(dpi >> 8), static_cast<Byte>(dpi)};
    if (version() >= kFourthByteVersion) {
        params.push_back(fourth);
    }
    return kit::request(*this, {.function = kSetSensorDpi, .params = params}).has_value();
}

bool Feature2201AdjustableDPI::SetSensorDpiInRange(std::uint16_t dpi, std::uint8_t sensor,
                                                   std::uint8_t fourth) {
    std::vector<std::uint16_t> list;
    unsigned int step = 0;
    if (!GetSensorDpiList(list, step, sensor)) {
        return false;
    }
    if (list.empty()) {
        // No bounds to keep the value inside.
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    // The device's first and last entries, as it sent them.
    if (dpi < list.front()) {
        // With a list of 400, 800, 1600, a request of 100 becomes 400 and 3200 becomes 1600.
        // Values in between are sent as given, whether or not they fall on a step.
        dpi = list.front();
    } else if (dpi > list.back()) {
        dpi = list.back();
    }
    return SetSensorDpi(dpi, sensor, version() >= kFourthByteVersion ? fourth : 0);
}

} // namespace portix
