/*
 * Implements the device-name feature. The getters each send one numbered function (0, 2 or 3)
 * through kit::request_async and decode the reply with a local decoder. setName sends function 1
 * with a length-prefixed, zero-terminated name. Event 0 from the device is decoded into the new
 * name and published to onDeviceNameChange subscribers. getDefaultName and getMaxLength are
 * requested as cacheable; getName is not.
 */
#include "features/arbalest/Feature0101DeviceName.hpp"

#include <stdexcept>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Copies the bytes one for one, so a zero byte, such as the fill for a short reply, stays inside
// the string instead of ending it.
std::string text_of(const std::vector<Byte>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// [byte0, length n, n name bytes]: the name has the length the device gave,
// zero-filled where the reply ends.
IIFeature0101DeviceName::GetNameResponse decode_name(const std::vector<Byte>& p) {
    // A reply of zero or one byte has no length byte, so byte 0 (0 when absent) comes back with an
    // empty name.
    if (p.size() < 2) {
        return {payload::u8(p, 0), {}};
    }
    return {payload::u8(p, 0), text_of(payload::slice(p, 2, payload::u8(p, 1)))};
}

// [length n, n name bytes], zero-filled as above.
IIFeature0101DeviceName::GetDefaultNameResponse decode_default_name(const std::vector<Byte>& p) {
    // Nothing checks the size here. The reply {3, 'a'} gives a three-character name of 'a' and two
    // zero bytes. An empty reply reads length 0 and gives an empty name.
    return {text_of(payload::slice(p, 1, payload::u8(p, 0)))};
}

// Byte 0 of the reply, from 0 to 255; 0 for an empty reply.
int decode_max_length(const std::vector<Byte>& p) {
    return payload::u8(p, 0);
}

} // namespace

Feature0101DeviceName::Feature0101DeviceName(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature0101DeviceName::GetNameResponse> Feature0101DeviceName::getName() {
    return kit::request_async(*this, {.function = 0},
                              "decoding Feature0101DeviceName::getNameResponse", &decode_name);
}

future<void> Feature0101DeviceName::setName(std::string name) {
    // The wire form is [length, name bytes, 0]: "Desk" goes out as {4, 'D', 'e', 's', 'k', 0}, and
    // the length byte does not count the trailing zero.
    std::vector<Byte> params{static_cast<Byte>(name.size())};
    params.insert(params.end(), name.begin(), name.end());
    params.push_back(Byte{0});
    // The label names 0x0100: device logs and traces match on it as it is.
    return kit::request_async(*this, {.function = 1, .params = std::move(params)},
                              "ignoring Feature0100DeviceInfo::setName response");
}

future<IIFeature0101DeviceName::GetDefaultNameResponse> Feature0101DeviceName::getDefaultName() {
    return kit::request_async(*this, {.function = 2, .cache_mode = kit::kCacheable},
                              "decoding Feature0100DeviceInfo::getDefaultName response",
                              &decode_default_name);
}

future<int> Feature0101DeviceName::getMaxLength() {
    return kit::request_async(*this, {.function = 3, .cache_mode = kit::kCacheable},
                              "decoding Feature0101DeviceName::getMaxLength response",
                              &decode_max_length);
}

void Feature0101DeviceName::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    const std::size_t length = payload.at(0);
    // Unlike the request decoders, which zero-fill, the event path rejects a short name. {5, 'a',
    // 'b'} needs 6 bytes but has 3, so it throws before anything is published.
    if (payload.size() < length + 1) {
        throw std::runtime_error("0x0101 - not enough data sent by device");
    }
    kit::publish(*this, &Event::onDeviceNameChange,
                 "Feature0101DeviceName::Event::onDeviceNameChange",
                 text_of(payload::slice(payload, 1, length)));
}

} // namespace portix
