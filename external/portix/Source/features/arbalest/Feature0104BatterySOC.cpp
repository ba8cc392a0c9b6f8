/*
 * Implements the battery feature. getBatteryStatus sends function 0 and getVoltageInfo sends
 * function 1, and each decodes fields at fixed offsets. Event 0 carries the same three-byte layout
 * as the status reply, so both go through decode_status.
 */
#include "features/arbalest/Feature0104BatterySOC.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Bytes 0 to 2; the reads zero-fill a short payload and ignore what follows.
IIFeature0104BatterySOC::BatteryStatus decode_status(const std::vector<Byte>& p) {
    return {payload::u8(p, 0), payload::u8(p, 1), payload::u8(p, 2)};
}

IIFeature0104BatterySOC::VoltageInfo decode_voltage(const std::vector<Byte>& p) {
    // Four 16-bit values read by payload::be16 at offsets 0, 2, 4 and 6. An eight-byte reply fills
    // all four; in a shorter one the later values read as zero.
    return {payload::be16(p, 0), payload::be16(p, 2), payload::be16(p, 4), payload::be16(p, 6)};
}

} // namespace

Feature0104BatterySOC::Feature0104BatterySOC(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature0104BatterySOC::BatteryStatus> Feature0104BatterySOC::getBatteryStatus() {
    return kit::request_async(*this, {.function = 0},
                              "decoding Feature0104BatterySOC::getBatteryStatus", &decode_status);
}

future<IIFeature0104BatterySOC::VoltageInfo> Feature0104BatterySOC::getVoltageInfo() {
    return kit::request_async(*this, {.function = 1},
                              "decoding Feature0104BatterySOC::getVoltageInfo", &decode_voltage);
}

void Feature0104BatterySOC::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    // The event gets no length check: an empty payload still publishes a status of all zeros.
    kit::publish(*this, &Event::onBatteryStatusChange,
                 "Feature0104BatterySOC::Event::onBatteryStatusChange", decode_status(payload));
}

} // namespace portix
