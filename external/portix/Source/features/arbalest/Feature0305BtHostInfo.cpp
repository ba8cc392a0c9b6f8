#include "features/arbalest/Feature0305BtHostInfo.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// A count comes in a reply of at least two bytes; a single byte is not taken.
IIFeature0305BtHostInfo::ConnectedDeviceNum decode_count(const std::vector<Byte>& p) {
    return {p.size() >= 2 ? p[0] : std::uint8_t{0}};
}

// An address comes in a reply of at least seven bytes; a shorter one gives
// six zero bytes.
IIFeature0305BtHostInfo::ConnectedDeviceAddress decode_address(const std::vector<Byte>& p) {
    IIFeature0305BtHostInfo::ConnectedDeviceAddress out;
    if (p.size() >= 7) {
        for (std::size_t i = 0; i < out.address.size(); ++i) {
            out.address[i] = p[i];
        }
    }
    return out;
}

// [byte0, length n, n name bytes]: the name has the length the device gave,
// zero-filled where the reply ends.
IIFeature0305BtHostInfo::ConnectedDeviceName decode_name(const std::vector<Byte>& p) {
    if (p.size() < 2) {
        return {payload::u8(p, 0), {}};
    }
    const auto bytes = payload::slice(p, 2, payload::u8(p, 1));
    return {p[0], std::string(bytes.begin(), bytes.end())};
}

std::vector<Byte> index_param(std::uint8_t index) {
    return {static_cast<Byte>(index)};
}

} // namespace

Feature0305BtHostInfo::Feature0305BtHostInfo(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature0305BtHostInfo::ConnectedDeviceNum> Feature0305BtHostInfo::getConnectedDeviceNum() {
    return kit::request_async(*this, {.function = 0},
                              "decoding Feature0305BtHostInfo::getConnectedDeviceNum",
                              &decode_count);
}

future<IIFeature0305BtHostInfo::ConnectedDeviceAddress>
Feature0305BtHostInfo::getConnectedDeviceAddress(std::uint8_t index) {
    return kit::request_async(*this, {.function = 1, .params = index_param(index)},
                              "decoding Feature0305BtHostInfo::getConnectedDeviceAddress",
                              &decode_address);
}

future<IIFeature0305BtHostInfo::ConnectedDeviceName>
Feature0305BtHostInfo::getConnectedDeviceName(std::uint8_t index) {
    return kit::request_async(*this, {.function = 2, .params = index_param(index)},
                              "decoding Feature0305BtHostInfo::getConnectedDeviceName",
                              &decode_name);
}

void Feature0305BtHostInfo::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    kit::publish(*this, &BtHostConnectionEvent::onBtHostConnection,
                 "Feature0305BtHostInfo::BtHostConnectionEvent::onBtHostConnection",
                 std::uint32_t{payload::u8(payload, 0)});
}

} // namespace portix
