/*
 * Implements the root feature's requests: finding a feature's index, type flags and version from
 * its id, the TargetSw query, and pings. Each asynchronous form sends through send_async and
 * decodes the reply payload in a continuation on the immediate executor. Each synchronous form
 * either blocks on its asynchronous twin with wait_into or sends directly. It then copies results
 * into whichever out-pointers are non-null and returns false on failure. Its own checks set the
 * thread's last error code when a reply is too short or does not echo the ping.
 */
#include "features/Feature0000Root.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "features/PayloadReader.hpp"
#include "features/SyncWait.hpp"

namespace portix {

namespace {

constexpr int kGetFeature = 0;
constexpr int kTargetSw = 1;
constexpr int kPing = 1;
// The option bit that asks for a ping before the first attempt; only GetFeature passes it.
constexpr unsigned kPingFirst = 2;

} // namespace

// Byte 0 is the feature index, byte 2 the version, and the top four bits of byte 1 are the type
// flags. For example, with type byte 0x90, typeBit7 is true, and typeBit4 is true only when
// with_bit4 is set.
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
    // Bit 4 of the type byte is reported only for the Arbalest protocol and reads as false on any
    // other.
    const bool with_bit4 = protocol_kind() == kProtocolArbalest;
    // The feature id goes out big-endian, so 0x1B04 is sent as {0x1B, 0x04}.
    auto reply =
        send_async(kGetFeature, {static_cast<Byte>(featureId >> 8), static_cast<Byte>(featureId)},
                   cacheMode, RequestCheck{}, {}, 0, kPingFirst);
    reply.via(immediate_executor());
    return reply.then(
        [with_bit4](future<std::vector<Byte>> done) {
            return DecodeGetFeature(done.get(), with_bit4);
        },
        "decoding IFeature0000Root::GetFeature");
}

bool Feature0000Root::GetFeature(std::uint16_t featureId, int* featureIndex, bool* typeBit7,
                                 bool* typeBit6, bool* typeBit5, int* version, int cacheMode,
                                 bool* typeBit4) {
    GetFeatureResponse r;
    // Calls the future-returning overload through the interface and blocks until it settles; on
    // failure nothing is written to the out-pointers.
    if (!wait_into(static_cast<IFeature0000Root*>(this)->GetFeature(featureId, cacheMode), r)) {
        return false;
    }
    if (featureIndex) {
        *featureIndex = static_cast<int>(r.featureIndex);
    }
    if (typeBit7) {
        *typeBit7 = r.typeBit7;
    }
    if (typeBit6) {
        *typeBit6 = r.typeBit6;
    }
    if (typeBit5) {
        *typeBit5 = r.typeBit5;
    }
    if (version) {
        *version = static_cast<int>(r.version);
    }
    if (typeBit4) {
        *typeBit4 = r.typeBit4;
    }
    return true;
}

future<IFeature0000Root::TargetSwResponse> Feature0000Root::TargetSw() {
    // The probe may drop every other reference while TargetSw is pending.
    auto self = Feature::shared_from_this();
    // Asks with cache mode 1 where GetFeature passes the caller's mode, and with no option bits.
    auto reply = send_async(kTargetSw, {0x00, 0x00, 0x00}, 1, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then(
        [self](future<std::vector<Byte>> done) {
            const auto p = done.get();
            return TargetSwResponse{payload::u8(p, 0), payload::u8(p, 1)};
        },
        "decoding Feature0000Root::TargetSw");
}

bool Feature0000Root::TargetSw(std::uint8_t* byte0, std::uint32_t* byte1) {
    TargetSwResponse r;
    if (!wait_into(static_cast<IFeature0000Root*>(this)->TargetSw(), r)) {
        return false;
    }
    if (byte0) {
        *byte0 = static_cast<std::uint8_t>(r.byte0);
    }
    if (byte1) {
        *byte1 = r.byte1;
    }
    return true;
}

future<void> Feature0000Root::PingAsync(std::uint8_t value) {
    future<std::vector<Byte>> reply;
    // Arbalest takes the ping value in payload byte 0 with no echo check; the other layout puts it
    // in byte 2.
    if (protocol_kind() == kProtocolArbalest) {
        reply = send_async(kPing, {value, 0x00, 0x00}, 0, RequestCheck{}, {}, 0, 0);
    } else {
        // Only a reply that echoes the value in payload byte 2 answers this ping.
        reply = send_async(kPing, {0x00, 0x00, value}, 0, RequestCheck{}, {2}, 0, 0);
    }
    reply.via(immediate_executor());
    // get() rethrows a failed reply so the returned future fails with it; a successful payload is
    // dropped.
    return reply.then([](future<std::vector<Byte>> done) { done.get(); },
                      "decoding Feature0000Root::Ping");
}

// Always uses the byte-2 layout and checks the echo itself, so a reply shorter than three bytes or
// with another byte 2 fails.
bool Feature0000Root::Ping(std::uint8_t value) {
    std::vector<Byte> response;
    if (!send_matching(kPing, {0x00, 0x00, value}, response, 0, {2})) {
        return false;
    }
    if (response.size() < 3) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    if (response[2] != value) {
        set_last_error_code(ErrorCode::UnexpectedResponse);
        return false;
    }
    return true;
}

future<std::vector<Byte>> Feature0000Root::PingRaw(std::uint8_t value) {
    // A queued raw ping with the same low nibble in byte 2 is replaced.
    RequestCheck same_ping = [](const std::vector<Byte>& queued, const std::vector<Byte>& fresh) {
        return queued.size() > 2 && fresh.size() > 2 && (queued[2] & 0x0F) == (fresh[2] & 0x0F);
    };
    return send_async(kPing, {0x00, 0x00, value}, 0, std::move(same_ping), {}, 0, 0);
}

// Returns the first three reply bytes as they came, without checking any echo.
bool Feature0000Root::PingRaw(std::uint8_t value, std::uint8_t* first, std::uint8_t* second,
                              std::uint8_t* third) {
    std::vector<Byte> response;
    if (!send(kPing, {0x00, 0x00, value}, response, value == 0 ? 1u : 0u)) {
        return false;
    }
    if (response.size() < 3) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    if (first) {
        *first = response[0];
    }
    if (second) {
        *second = response[1];
    }
    if (third) {
        *third = response[2];
    }
    return true;
}

} // namespace portix
