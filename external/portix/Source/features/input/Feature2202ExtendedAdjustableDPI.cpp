/*
 * Talks to a sensor with extended DPI control through eleven function numbers: counts and
 * capabilities, paged DPI ranges, a DPI list, an option list, reading and writing DPI parameters,
 * and several raw sensor records. Most per-sensor calls go through sensor_request, which demands a
 * minimum length and checks that the reply repeats the leading request bytes. The list calls check
 * the echo of sensor and selector themselves, then read big-endian words until a zero word.
 * setSensorDpiParameters and getSensorOptionList first read the sensor's capabilities and let them
 * shape what is sent or read. Two event reports are decoded into structures and published.
 */
#include "features/input/Feature2202ExtendedAdjustableDPI.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetSensorCount = 0;
constexpr int kGetSensorCapabilities = 1;
constexpr int kGetSensorDpiRanges = 2;
constexpr int kGetSensorDpiList = 3;
constexpr int kGetSensorOptionList = 4;
constexpr int kGetSensorDpiParameters = 5;
constexpr int kSetSensorDpiParameters = 6;
constexpr int kWriteSensorFunction7 = 7;
constexpr int kReadSensorFunction8 = 8;
constexpr int kWriteSensorFunction9 = 9;
constexpr int kWriteSensorFunction10 = 10;

constexpr std::uint8_t kStepEntry = 0xE0;
// An option above this ends getSensorOptionList with failure.
constexpr std::uint8_t kHighestOption = 3;
// When the calibration event's first word has this value, the event is marked invalid and neither
// word is filled.
constexpr std::uint16_t kInvalidCalibration = 0x8000;
constexpr std::size_t kEventLength = 6;

// The list replies: an odd length below 6 cannot hold the header and a word.
bool list_too_short(const std::vector<Byte>& p) {
    // Lengths 1, 3 and 5 fail, while 0, 2, 4 and anything from 6 on pass. That is why callers add
    // their own check against the echoed bytes.
    return p.size() < 6 && (p.size() % 2) == 1;
}

// Appends the value big-endian: 0x1234 adds 0x12, then 0x34.
void put16(std::vector<Byte>& params, std::uint16_t value) {
    params.push_back(static_cast<Byte>(value >> 8));
    params.push_back(static_cast<Byte>(value));
}

IIFeature2202ExtendedAdjustableDPI::DpiParameters decode_parameters(const std::vector<Byte>& p) {
    // Sensor in byte 0, words at 1 and 3, and one byte at 5; the caller guarantees six bytes.
    return {payload::u8(p, 0), payload::be16(p, 1), payload::be16(p, 3), payload::u8(p, 5)};
}

IIFeature2202ExtendedAdjustableDPI::CalibrationCompletedInfo
decode_calibration(const std::vector<Byte>& p) {
    // Fields not set below keep the structure's defaults.
    IIFeature2202ExtendedAdjustableDPI::CalibrationCompletedInfo info;
    info.byte0 = payload::u8(p, 0);
    info.byte1 = payload::u8(p, 1);
    if (payload::be16(p, 2) == kInvalidCalibration) {
        info.invalid = true;
    } else {
        info.first = payload::be16(p, 2);
        info.second = payload::be16(p, 4);
    }
    return info;
}

} // namespace

Feature2202ExtendedAdjustableDPI::Feature2202ExtendedAdjustableDPI(int feature_id,
                                                                   int feature_index,
                                                                   std::weak_ptr<IDevice> device,
                                                                   int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::optional<std::vector<Byte>>
Feature2202ExtendedAdjustableDPI::sensor_request(int function, std::vector<Byte> params,
                                                 int cache_mode, std::size_t min_length,
                                                 std::size_t echo) {
    // min_length is raised to the echo length so the comparison below stays inside the reply.
    // params must hold at least echo bytes, which every caller here meets with echo 1.
    auto p = kit::request(*this, {.function = function,
                                  .params = params,
                                  .cache_mode = cache_mode,
                                  .min_length = std::max(min_length, echo)});
    if (!p) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < echo; ++i) {
        // Only the first echo bytes are compared; with echo 1, a reply for another sensor fails.
        if ((*p)[i] != params[i]) {
            set_last_error_code(ErrorCode::CommandResponseInvalid);
            return std::nullopt;
        }
    }
    return p;
}

bool Feature2202ExtendedAdjustableDPI::getSensorCount(std::uint8_t& count) {
    const auto p = kit::request(
        *this, {.function = kGetSensorCount, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    count = payload::u8(*p, 0);
    return true;
}

bool Feature2202ExtendedAdjustableDPI::getSensorCapabilities(std::uint8_t sensor,
                                                             SensorCapabilities* capabilities) {
    // Needs three bytes: the sensor echo, a count in byte 1, and four flags in bits 0 to 3 of byte
    // 2.
    const auto p = sensor_request(kGetSensorCapabilities, {sensor}, kit::kCacheable, 3, 1);
    if (!p) {
        return false;
    }
    const auto flags = payload::u8(*p, 2);
    kit::output(capabilities,
                SensorCapabilities{payload::u8(*p, 1), (flags & 0x01) != 0, (flags & 0x02) != 0,
                                   (flags & 0x04) != 0, (flags & 0x08) != 0});
    return true;
}

bool Feature2202ExtendedAdjustableDPI::getSensorDpiRanges(std::uint8_t sensor,
                                                          std::uint8_t selector,
                                                          DpiRanges& ranges) {
    // A pair may begin on one page and end on the next.
    std::vector<Byte> pair;
    // Each page repeats sensor, selector and page index in its first three bytes, and the words
    // follow.
    for (unsigned page = 0; page < kMaxRangePages; ++page) {
        const std::vector<Byte> params{sensor, selector, static_cast<Byte>(page)};
        auto p = kit::request(
            *this,
            {.function = kGetSensorDpiRanges, .params = params, .cache_mode = kit::kCacheable});
        if (!p) {
            return false;
        }
        // Too short to repeat the request is too short, whatever its parity.
        if (list_too_short(*p) || p->size() < params.size()) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return false;
        }
        if (!std::equal(params.begin(), params.end(), p->begin())) {
            set_last_error_code(ErrorCode::CommandResponseInvalid);
            return false;
        }
        // Bytes are paired across pages: a four-byte page leaves one byte in pair, and the next
        // page's first byte completes it.
        for (std::size_t i = params.size(); i < p->size(); ++i) {
            pair.push_back((*p)[i]);
            if (pair.size() < 2) {
                continue;
            }
            const auto word = static_cast<std::uint16_t>((pair[0] << 8) | pair[1]);
            pair.clear();
            if (word == 0) {
                // A zero word ends the list with success, and no later page is requested.
                return true;
            }
            // As in the single list, 0xE0 in the high byte puts the low byte among the steps; for
            // example, 0xE032 adds 50.
            if ((word >> 8) == kStepEntry) {
                ranges.steps.push_back(word & 0xFF);
            } else {
                ranges.values.push_back(word);
            }
        }
    }
    // Every page index asked without the list's end.
    set_last_error_code(ErrorCode::CommandResponseInvalid);
    return false;
}

bool Feature2202ExtendedAdjustableDPI::getSensorDpiList(std::uint8_t sensor, std::uint8_t selector,
                                                        std::vector<std::uint16_t>& list) {
    const std::vector<Byte> params{sensor, selector};
    auto p = kit::request(
        *this, {.function = kGetSensorDpiList, .params = params, .cache_mode = kit::kCacheable});
    if (!p) {
        return false;
    }
    // Same length rule as the ranges, checked against the two echoed bytes.
    if (list_too_short(*p) || p->size() < params.size()) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    if (!std::equal(params.begin(), params.end(), p->begin())) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    // Reads words from byte 2 on while two bytes remain, so a trailing odd byte is skipped. Unlike
    // the ranges, no step entries are split out here.
    for (std::size_t i = params.size(); payload::has(*p, i, 2); i += 2) {
        const auto word = payload::be16(*p, i);
        // Ends with success either at a zero word or at the reply's end.
        if (word == 0) {
            break;
        }
        list.push_back(word);
    }
    return true;
}

bool Feature2202ExtendedAdjustableDPI::getSensorOptionList(std::uint8_t sensor,
                                                           std::vector<std::uint8_t>& list) {
    const auto p = kit::request(
        *this,
        {.function = kGetSensorOptionList, .params = {sensor}, .cache_mode = kit::kCacheable});
    if (!p) {
        return false;
    }
    // The list's length comes from another reply: it is checked against
    // this one before a byte is taken.
    SensorCapabilities capabilities;
    // This is a second request. If it fails, the count is zero, and the call succeeds with nothing
    // added to the list.
    const std::size_t count =
        getSensorCapabilities(sensor, &capabilities) ? capabilities.listCount : 0;
    // Example: a listCount of 3 needs at least four bytes, the sensor plus three options.
    if (p->size() < count + 1) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    if (payload::u8(*p, 0) != sensor) {
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    for (std::size_t i = 1; i <= count; ++i) {
        const auto option = payload::u8(*p, i);
        // Options already taken stay in the list when a later one is rejected.
        if (option > kHighestOption) {
            return false;
        }
        list.push_back(option);
    }
    return true;
}

bool Feature2202ExtendedAdjustableDPI::getSensorDpiParameters(std::uint8_t sensor,
                                                              DpiParametersInfo* info) {
    // Not cached. Needs ten bytes with the sensor echoed: a byte at 0, four words at 1, 3, 5 and
    // 7, and a byte at 9.
    const auto p = sensor_request(kGetSensorDpiParameters, {sensor}, 0, 10, 1);
    if (!p) {
        return false;
    }
    kit::output(info,
                DpiParametersInfo{payload::u8(*p, 0), payload::be16(*p, 1), payload::be16(*p, 3),
                                  payload::be16(*p, 5), payload::be16(*p, 7), payload::u8(*p, 9)});
    return true;
}

bool Feature2202ExtendedAdjustableDPI::setSensorDpiParameters(DpiParameters parameters) {
    SensorCapabilities capabilities;
    // Capabilities are read first, and a failure there sends nothing.
    if (!getSensorCapabilities(parameters.sensor, &capabilities)) {
        return false;
    }
    // Six bytes go out: the sensor, then the first word, then the second word only when flag0 is
    // set and zero otherwise, then the third byte only when flag1 is set and zero otherwise.
    std::vector<Byte> params{parameters.sensor};
    put16(params, parameters.first);
    put16(params, capabilities.flag0 ? parameters.second : 0);
    params.push_back(capabilities.flag1 ? parameters.third : 0);
    return sensor_request(kSetSensorDpiParameters, params, 0, 0, 1).has_value();
}

bool Feature2202ExtendedAdjustableDPI::writeSensorFunction7(SensorFunction7Record record) {
    // Four bytes are sent as given. As with every write here, success needs only the sensor echoed
    // in byte 0.
    return sensor_request(kWriteSensorFunction7,
                          {record.sensor, record.byte1, record.byte2, record.byte3}, 0, 0, 1)
        .has_value();
}

bool Feature2202ExtendedAdjustableDPI::readSensorFunction8(std::uint8_t sensor,
                                                           SensorFunction8Record* record) {
    // Needs eleven bytes: two single bytes, three words at 2, 4 and 6, then bytes 8 to 10.
    const auto p = sensor_request(kReadSensorFunction8, {sensor}, 0, 11, 1);
    if (!p) {
        return false;
    }
    kit::output(record,
                SensorFunction8Record{payload::u8(*p, 0), payload::u8(*p, 1), payload::be16(*p, 2),
                                      payload::be16(*p, 4), payload::be16(*p, 6),
                                      payload::u8(*p, 8), payload::u8(*p, 9), payload::u8(*p, 10)});
    return true;
}

bool Feature2202ExtendedAdjustableDPI::writeSensorFunction9(SensorFunction9Record record) {
    // Eight bytes go out: sensor, byte1, the word big-endian, then byte4 to byte7.
    std::vector<Byte> params{record.sensor, record.byte1};
    put16(params, record.value);
    params.insert(params.end(), {record.byte4, record.byte5, record.byte6, record.byte7});
    return sensor_request(kWriteSensorFunction9, params, 0, 0, 1).has_value();
}

bool Feature2202ExtendedAdjustableDPI::writeSensorFunction10(std::uint8_t sensor, std::uint8_t byte,
                                                             std::uint16_t value) {
    // Four bytes go out: sensor, byte, and the word big-endian.
    std::vector<Byte> params{sensor, byte};
    put16(params, value);
    return sensor_request(kWriteSensorFunction10, params, 0, 0, 1).has_value();
}

void Feature2202ExtendedAdjustableDPI::onFeatureReport(unsigned event_index,
                                                       const std::vector<Byte>& payload) {
    // Both events need six bytes, which covers every offset the decoders read. Shorter reports and
    // other event indices are dropped.
    if (payload.size() < kEventLength) {
        return;
    }
    if (event_index == 0) {
        kit::publish(*this, &Event::sensorDpiParametersEvent,
                     "Feature2202ExtendedAdjustableDPI::Event::sensorDpiParametersEvent",
                     decode_parameters(payload));
    } else if (event_index == 1) {
        kit::publish(*this, &Event::calibrationCompletedEvent,
                     "Feature2202ExtendedAdjustableDPI::Event::sensorDpiParametersEvent",
                     decode_calibration(payload));
    }
}

} // namespace portix
