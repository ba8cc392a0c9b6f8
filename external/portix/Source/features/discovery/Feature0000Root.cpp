/*
 * Implements the root feature, which looks up features and probes the device. GetFeature asks for
 * a feature id and decodes its index, type bits and version, reading bit 4 only under the Arbalest
 * protocol kind. TargetSw, Ping and PingRaw use function 1 with three parameter bytes. How the
 * ping value is placed and matched depends on the protocol kind and on the variant called. Each
 * blocking overload waits on a request and copies the decoded fields into outputs that may be
 * null.
 */
#include "features/discovery/Feature0000Root.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetFeature = 0;
constexpr int kTargetSw = 1;
// This shares function number 1 with kTargetSw; the two differ only in their parameters and in how
// the reply is decoded.
constexpr int kPing = 1;

} // namespace

// Byte 0 is the index, byte 1 holds the type bits and byte 2 the version. For example, type 0xD0
// gives bits 7 and 6 set and bit 5 clear. Bit 4 is set only when with_bit4 is true.
IFeature0000Root::GetFeatureResponse
Feature0000Root::DecodeGetFeature(const std::vector<Byte>& payload, bool with_bit4) {
    GetFeatureResponse r;
    const auto type = payload::u8(payload, 1);
    r.featureIndex = payload::u8(payload, 0);
    r.typeBit7 = (type & 0x80) != 0;
    r.typeBit6 = (type & 0x40) != 0;
    r.typeBit5 = (type & 0x20) != 0;
    r.typeBit4 = with_bit4 && (type & 0x10) != 0;
    r.version = payload::u8(payload, 2);
    return r;
}

future<IFeature0000Root::GetFeatureResponse> Feature0000Root::GetFeature(std::uint16_t featureId,
                                                                         int cacheMode) {
    // The protocol kind is captured at call time and carried into the decoder by value.
    const bool with_bit4 = protocol_kind() == kProtocolArbalest;
    std::vector<Byte> params(2);
    // The id goes big-endian, so 0x00C3 becomes the bytes 00 C3.
    payload::put_be16(params, 0, featureId);
    return kit::request_async(
        *this,
        {.function = kGetFeature,
         .params = params,
         .cache_mode = cacheMode,
         .options = kOptionPingFirst},
        "decoding IFeature0000Root::GetFeature",
        [with_bit4](const std::vector<Byte>& p) { return DecodeGetFeature(p, with_bit4); });
}

bool Feature0000Root::GetFeature(std::uint16_t featureId, int* featureIndex, bool* typeBit7,
                                 bool* typeBit6, bool* typeBit5, int* version, int cacheMode,
                                 bool* typeBit4) {
    GetFeatureResponse r;
    // This calls the future-returning overload through the interface. When the wait fails, none of
    // the outputs is written.
    if (!wait_into(static_cast<IFeature0000Root*>(this)->GetFeature(featureId, cacheMode), r)) {
        return false;
    }
    kit::output(featureIndex, r.featureIndex);
    kit::output(typeBit7, r.typeBit7);
    kit::output(typeBit6, r.typeBit6);
    kit::output(typeBit5, r.typeBit5);
    kit::output(version, r.version);
    kit::output(typeBit4, r.typeBit4);
    return true;
}

future<IFeature0000Root::TargetSwResponse> Feature0000Root::TargetSw() {
    // The probe may drop every other reference while TargetSw is pending.
    auto self = Feature::shared_from_this();
    return kit::request_async(
        *this, {.function = kTargetSw, .params = {0x00, 0x00, 0x00}, .cache_mode = kit::kCacheable},
        "decoding Feature0000Root::TargetSw", [self](const std::vector<Byte>& p) {
            // Byte 1 is widened into the 32-bit output of the blocking overload.
            return TargetSwResponse{payload::u8(p, 0), payload::u8(p, 1)};
        });
}

bool Feature0000Root::TargetSw(std::uint8_t* byte0, std::uint32_t* byte1) {
    TargetSwResponse r;
    if (!wait_into(static_cast<IFeature0000Root*>(this)->TargetSw(), r)) {
        return false;
    }
    kit::output(byte0, r.byte0);
    kit::output(byte1, r.byte1);
    return true;
}

future<void> Feature0000Root::PingAsync(std::uint8_t value) {
    // Arbalest devices get the value in byte 0 with no reply matching. Any other kind gets it in
    // byte 2, as the branch below shows.
    if (protocol_kind() == kProtocolArbalest) {
        return kit::request_async(*this, {.function = kPing, .params = {value, 0x00, 0x00}},
                                  "decoding Feature0000Root::Ping");
    }
    // Only a reply that echoes the value in payload byte 2 answers this ping.
    return kit::request_async(*this,
                              {.function = kPing, .params = {0x00, 0x00, value}, .match = {2}},
                              "decoding Feature0000Root::Ping");
}

bool Feature0000Root::Ping(std::uint8_t value) {
    // This always uses the byte-2 layout with matching, whatever the protocol kind. A reply
    // shorter than 3 bytes fails in the request.
    const auto p = kit::request(
        *this, {.function = kPing, .params = {0x00, 0x00, value}, .min_length = 3, .match = {2}});
    if (!p) {
        return false;
    }
    // The echoed value is checked again here; a different value fails with UnexpectedResponse.
    if (payload::u8(*p, 2) != value) {
        set_last_error_code(ErrorCode::UnexpectedResponse);
        return false;
    }
    return true;
}

future<std::vector<Byte>> Feature0000Root::PingRaw(std::uint8_t value) {
    // A queued raw ping with the same low nibble in byte 2 is replaced.
    RequestCheck same_ping = [](const std::vector<Byte>& queued, const std::vector<Byte>& fresh) {
        // Both requests need byte 2. Values 0x13 and 0x23 share low nibble 3, so the newer one
        // replaces the queued one.
        return queued.size() > 2 && fresh.size() > 2 && (queued[2] & 0x0F) == (fresh[2] & 0x0F);
    };
    return send_async(kPing, {0x00, 0x00, value}, 0, std::move(same_ping), {}, 0, 0);
}

bool Feature0000Root::PingRaw(std::uint8_t value, std::uint8_t* first, std::uint8_t* second,
                              std::uint8_t* third) {
    // Only a ping with value 0 may be answered from the cache; any other value always goes to the
    // device.
    const auto p = kit::request(*this, {.function = kPing,
                                        .params = {0x00, 0x00, value},
                                        .cache_mode = value == 0 ? kit::kCacheable : 0,
                                        .min_length = 3});
    if (!p) {
        return false;
    }
    // The three reply bytes are copied unchanged to whichever outputs are non-null.
    kit::output(first, payload::u8(*p, 0));
    kit::output(second, payload::u8(*p, 1));
    kit::output(third, payload::u8(*p, 2));
    return true;
}

} // namespace portix
