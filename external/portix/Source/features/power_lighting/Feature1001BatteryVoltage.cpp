/*
 * Reads the battery voltage record and republishes it from device reports. Both paths decode
 * through one helper, so a requested record and a reported record match field for field.
 */
#include "features/power_lighting/Feature1001BatteryVoltage.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kFunction1 = 1;
constexpr unsigned kInfoEvent = 0;
constexpr std::size_t kInfoLength = 3;
// Reports must be four bytes long, although only the first three are decoded.
constexpr std::size_t kEventLength = 4;

// Every field but fromEvent, from bytes 0 to 2.
void decode(const std::vector<Byte>& p, IIFeature1001BatteryVoltage::BatteryInfo& info) {
    const std::uint8_t bits = payload::u8(p, 2);
    info.voltage = payload::be16(p, 0);
    // Bits 5 and 6 of byte 2 are not read. For byte 2 = 0x93, flag7 and flag4 are set, flag3 is
    // clear and stateBits is 3.
    info.flag7 = (bits & 0x80) != 0;
    info.flag4 = (bits & 0x10) != 0;
    info.flag3 = (bits & 0x08) != 0;
    info.stateBits = bits & 0x07u;
}

} // namespace

Feature1001BatteryVoltage::Feature1001BatteryVoltage(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1001BatteryVoltage::GetBatteryInfo(BatteryInfo& info) {
    const auto p = kit::request(*this, {.function = kGetInfo});
    // The length is checked here rather than through min_length; a short reply fails and leaves
    // info unchanged.
    if (!p || p->size() < kInfoLength) {
        return false;
    }
    decode(*p, info);
    return true;
}

bool Feature1001BatteryVoltage::CallFunction1() {
    return kit::request(*this, {.function = kFunction1, .min_length = 1}).has_value();
}

void Feature1001BatteryVoltage::onFeatureReport(unsigned event_index,
                                                const std::vector<Byte>& payload) {
    // Other event indices and short reports are dropped silently, without setting a last error.
    if (event_index != kInfoEvent || payload.size() < kEventLength) {
        return;
    }
    BatteryInfo info;
    info.fromEvent = true;
    decode(payload, info);
    kit::publish(*this, &Report::OnBatteryInfoChange,
                 "IFeature1001BatteryVoltage::Report::OnBatteryInfoChange", info);
}

} // namespace portix
