/*
 * Implements the pairing feature through four numbered functions: start, stop, status and the
 * serial of the last connected device. Event hooks handle events 0 and 1. The status and serial
 * requests pass min_length = 1. The decoders and the event hook throw
 * PortixExceptionCommandResponseTooShort on missing bytes instead of zero-filling.
 */
#include "features/arbalest/Feature0309SwiftlanePairing.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

IIFeature0309SwiftlanePairing::ConnectionStatus decode_status(const std::vector<Byte>& p) {
    const std::uint32_t status = payload::u8(p, 0);
    // Status bytes above 1 collapse to 2: 0 and 1 pass through unchanged, and 5 becomes 2.
    return static_cast<IIFeature0309SwiftlanePairing::ConnectionStatus>(status < 2 ? status : 2);
}

// [length L, L bytes], read only when the reply holds all of them.
std::string decode_serial(const std::vector<Byte>& p) {
    const std::size_t length = payload::u8(p, 0);
    // The empty check comes first so that p.size() - 1 cannot wrap. {3, 'a', 'b'} has 2 bytes
    // after the length where 3 are needed, so it throws; {2, 'a', 'b', 'c'} gives "ab".
    if (p.empty() || p.size() - 1 < length) {
        throw PortixExceptionCommandResponseTooShort();
    }
    return std::string(p.begin() + 1, p.begin() + 1 + static_cast<std::ptrdiff_t>(length));
}

} // namespace

Feature0309SwiftlanePairing::Feature0309SwiftlanePairing(int feature_id, int feature_index,
                                                         std::weak_ptr<IDevice> device,
                                                         int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<void> Feature0309SwiftlanePairing::startPairing() {
    return kit::request_async(*this, {.function = 0},
                              "decoding Feature0309SwiftlanePairing::startPairing response");
}

future<void> Feature0309SwiftlanePairing::stopPairing() {
    return kit::request_async(*this, {.function = 1},
                              "ignoring Feature0309SwiftlanePairing::stopPairing response");
}

future<IIFeature0309SwiftlanePairing::ConnectionStatus>
Feature0309SwiftlanePairing::getConnectionStatus() {
    return kit::request_async(*this, {.function = 2, .min_length = 1},
                              "decoding Feature0309SwiftlanePairing::getConnectionStatus response",
                              &decode_status);
}

future<std::string> Feature0309SwiftlanePairing::getLastConnectedDeviceSerialNum() {
    return kit::request_async(
        *this, {.function = 3, .min_length = 1},
        "decoding Feature0309SwiftlanePairing::getLastConnectedDeviceSerialNum response",
        &decode_serial);
}

void Feature0309SwiftlanePairing::onFeatureReport(unsigned event_index,
                                                  const std::vector<Byte>& payload) {
    // Events above 1 are dropped before the length check, so only events 0 and 1 can throw.
    if (event_index > 1) {
        return;
    }
    if (payload.empty()) {
        throw PortixExceptionCommandResponseTooShort();
    }
    // Only byte 0 is used, widened to 32 bits for publishing; any later bytes are ignored.
    const std::uint32_t value = payload[0];
    if (event_index == 0) {
        kit::publish(*this, &Event::onHaltEvent, "Feature0309SwiftlanePairing::Event::onHaltEvent",
                     value);
    } else {
        kit::publish(*this, &Event::onConnectionStatusEvent,
                     "Feature0309SwiftlanePairing::Event::onConnectionStatusEvent", value);
    }
}

} // namespace portix
