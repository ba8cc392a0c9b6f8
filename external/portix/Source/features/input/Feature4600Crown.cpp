/*
 * Reads crown capabilities and mode, sets the mode, and republishes crown reports and set-mode
 * echoes as events. DecodeMode reads bytes 0 to 4 in field order and is shared by GetMode, SetMode
 * and the echo handler, so all three decode the mode alike. SetMode sends the five fields and
 * replaces the caller's mode with the decoded reply.
 */
#include "features/input/Feature4600Crown.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCapabilities = 0;
constexpr int kGetMode = 1;
constexpr int kSetMode = 2;
constexpr std::size_t kEventLength = 16;

// Tests bit n of the given byte; bit(p, 1, 2) with byte 1 equal to 0x04 gives true.
bool bit(const std::vector<Byte>& p, std::size_t byte, unsigned n) {
    return ((payload::u8(p, byte) >> n) & 1u) != 0;
}

} // namespace

Feature4600Crown::Feature4600Crown(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                   int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

IIFeature4600Crown::CrownMode Feature4600Crown::DecodeMode(const std::vector<Byte>& p) {
    return CrownMode{payload::u8(p, 0), payload::u8(p, 1), payload::u8(p, 2), payload::u8(p, 3),
                     payload::u8(p, 4)};
}

bool Feature4600Crown::GetCapabilities(CrownCapabilities& capabilities) {
    const auto p =
        kit::request(*this, {.function = kGetCapabilities, .cache_mode = kit::kCacheable});
    if (!p) {
        return false;
    }
    // Ten flags from bits 0 to 5 of byte 0 and bits 0 to 3 of byte 1, then two 16-bit values from
    // bytes 2-3 and 4-5; no minimum length is requested.
    capabilities =
        CrownCapabilities{bit(*p, 0, 0), bit(*p, 0, 1), bit(*p, 0, 2),        bit(*p, 0, 3),
                          bit(*p, 0, 4), bit(*p, 0, 5), bit(*p, 1, 0),        bit(*p, 1, 1),
                          bit(*p, 1, 2), bit(*p, 1, 3), payload::be16(*p, 2), payload::be16(*p, 4)};
    return true;
}

bool Feature4600Crown::GetMode(CrownMode& mode) {
    const auto p = kit::request(*this, {.function = kGetMode});
    if (!p) {
        return false;
    }
    mode = DecodeMode(*p);
    return true;
}

// mode is in and out: after a successful request it holds the decoded reply, not the values sent.
bool Feature4600Crown::SetMode(CrownMode& mode) {
    if (!ensure_configured()) {
        return false;
    }
    const auto p = kit::request(
        *this, {.function = kSetMode,
                .params = {mode.field1, mode.field2, static_cast<Byte>(mode.field3),
                           static_cast<Byte>(mode.field4), static_cast<Byte>(mode.field5)}});
    if (!p) {
        return false;
    }
    mode = DecodeMode(*p);
    return true;
}

void Feature4600Crown::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    // Only event 0 with at least 16 bytes is handled; anything else is dropped without an error
    // code.
    if (event_index != 0 || payload.size() < kEventLength) {
        return;
    }
    CrownEventData data{};
    data.byte0 = payload[0];
    // Bytes 1 and 2 are signed, so 0xFF means -1; bytes 7 to 13 are not read.
    data.delta1 = static_cast<std::int8_t>(payload[1]);
    data.delta2 = static_cast<std::int8_t>(payload[2]);
    data.byte3 = payload[3];
    data.byte4 = payload[4];
    data.byte5 = payload[5];
    data.byte6 = payload[6];
    data.word14 = payload::be16(payload, 14);
    kit::publish(*this, &CrownEvent::onCrownEvent, "Feature4600Crown::CrownEvent::onCrownEvent",
                 data);
}

void Feature4600Crown::onUnexpectedResponse(unsigned function, unsigned software_id,
                                            const std::vector<Byte>& payload) {
    if (function != kSetMode) {
        return;
    }
    // Read through the bounds-checked helpers: an echo that reaches the
    // feature other than through the device core's padding reads zeros.
    kit::publish(*this, &CrownEvent::onModeChanged, "Feature4600Crown::CrownEvent::onModeChanged",
                 software_id, DecodeMode(payload));
}

} // namespace portix
