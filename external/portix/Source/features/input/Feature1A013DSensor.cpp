/*
 * Drives the 3D-sensor feature: a twelve-byte configuration write, an eleven-byte configuration
 * read, and one-byte status and control calls. It also decodes three notification kinds into
 * signed 16-bit values raised to listeners. Requests go through kit::request and succeed only when
 * a payload comes back. Incoming events arrive through onFeatureReport, which drops any that are
 * too short.
 */
#include "features/input/Feature1A013DSensor.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kSetConfiguration = 0;
constexpr int kGetConfiguration = 1;
constexpr int kGetStatus = 2;
constexpr int kSetControl = 3;
constexpr int kGetControl = 4;

// Record size without the selector: the read needs at least these bytes, and the write puts the
// selector in front of them.
constexpr std::size_t kConfigurationBytes = 11;
// The device answers a configuration write with a whole record and its selector.
constexpr std::size_t kConfigurationEcho = 12;

constexpr unsigned kRawXYZ = 0;
constexpr unsigned kNotif1 = 1;
constexpr unsigned kNotif2 = 2;
constexpr std::size_t kNotificationBytes = 8;
constexpr std::size_t kNotif2Bytes = 10;

// Reads a big-endian word as signed, so bytes 0xFF 0xFE give -2.
short value_at(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<short>(payload::be16(p, offset));
}

} // namespace

Feature1A013DSensor::Feature1A013DSensor(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1A013DSensor::setConfiguration(Byte selector, Byte byte0, unsigned short bytes1to2,
                                           Byte byte3, Byte byte4, unsigned short bytes5to6,
                                           unsigned short bytes7to8, unsigned short bytes9to10) {
    // The selector at offset 0 shifts the record by one: byte0 sits at 1, bytes1to2 at 2 to 3,
    // byte3 at 4 and byte4 at 5, then three big-endian words follow at 6, 8 and 10.
    std::vector<Byte> params(1 + kConfigurationBytes);
    payload::put_u8(params, 0, selector);
    payload::put_u8(params, 1, byte0);
    payload::put_be16(params, 2, bytes1to2);
    payload::put_u8(params, 4, byte3);
    payload::put_u8(params, 5, byte4);
    payload::put_be16(params, 6, bytes5to6);
    payload::put_be16(params, 8, bytes7to8);
    payload::put_be16(params, 10, bytes9to10);
    return kit::request(*this, {.function = kSetConfiguration,
                                .params = std::move(params),
                                .min_length = kConfigurationEcho})
        .has_value();
}

bool Feature1A013DSensor::getConfiguration(Byte* byte0, short* bytes1to2, Byte* byte3, Byte* byte4,
                                           short* bytes5to6, short* bytes7to8, short* bytes9to10) {
    const auto p = kit::request(
        *this,
        {.function = kGetConfiguration, .params = {0x00}, .min_length = kConfigurationBytes});
    if (!p) {
        return false;
    }
    // Here the offsets match the names, since the reply carries no selector. Words come back
    // signed, so 0xFFFF written by setConfiguration reads as -1.
    kit::output(byte0, payload::u8(*p, 0));
    kit::output(bytes1to2, value_at(*p, 1));
    kit::output(byte3, payload::u8(*p, 3));
    kit::output(byte4, payload::u8(*p, 4));
    kit::output(bytes5to6, value_at(*p, 5));
    kit::output(bytes7to8, value_at(*p, 7));
    kit::output(bytes9to10, value_at(*p, 9));
    return true;
}

// Shared by getStatus and getControl: sends one zero byte and needs one reply byte.
bool Feature1A013DSensor::get_byte(int function, Byte* value) {
    const auto p = kit::request(*this, {.function = function, .params = {0x00}, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(value, payload::u8(*p, 0));
    return true;
}

bool Feature1A013DSensor::getStatus(Byte* status) {
    return get_byte(kGetStatus, status);
}

bool Feature1A013DSensor::setControl(Byte value) {
    // No reply length is required, only that a payload comes back.
    return kit::request(*this, {.function = kSetControl, .params = {value}}).has_value();
}

bool Feature1A013DSensor::getControl(Byte* value) {
    return get_byte(kGetControl, value);
}

void Feature1A013DSensor::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    // All three events need eight bytes, and an unknown index or a short payload raises nothing.
    if (payload.size() < kNotificationBytes) {
        return;
    }
    if (event_index == kRawXYZ) {
        kit::publish(*this, &RawXYZReport::onRawXYZReport,
                     "Feature1A013DSensor::RawXYZReport::onRawXYZReport", value_at(payload, 0),
                     value_at(payload, 2), value_at(payload, 4));
    } else if (event_index == kNotif1) {
        kit::publish(*this, &Notif1Report::onNotif1, "Feature1A013DSensor::Notif1Report::onNotif1",
                     value_at(payload, 0), value_at(payload, 2), value_at(payload, 4));
    } else if (event_index == kNotif2 && payload.size() >= kNotif2Bytes) {
        kit::publish(*this, &Notif2Report::onNotif2, "Feature1A013DSensor::Notif2Report::onNotif2",
                     value_at(payload, 0), value_at(payload, 2), value_at(payload, 4),
                     value_at(payload, 6), value_at(payload, 8));
    }
}

} // namespace portix
