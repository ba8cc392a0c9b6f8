/*
 * Implements the configuration-change feature: reading the device's 16-bit cookie and setting it
 * with SetComplete, each in an asynchronous and a synchronous form. Cookies travel big-endian in
 * the first two payload bytes. A SetComplete response that arrives without a pending request is
 * published to ConfigReport subscribers as onCookieSet.
 */
#include "features/Feature0020ConfigChange.hpp"

#include "core/LastError.hpp"
#include "core/immediate_executor.hpp"
#include "features/PayloadReader.hpp"

namespace portix {

namespace {

constexpr int kGetCookie = 0;
constexpr int kSetComplete = 1;

// Big-endian: cookie 0x1234 becomes {0x12, 0x34}.
std::vector<Byte> cookie_bytes(unsigned short cookie) {
    return {Byte(cookie >> 8), Byte(cookie & 0xFF)};
}

} // namespace

Feature0020ConfigChange::Feature0020ConfigChange(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

IIFeature0020ConfigChange::GetCookieResponse
Feature0020ConfigChange::DecodeGetCookie(const std::vector<Byte>& payload) {
    GetCookieResponse r;
    // Reads payload bytes 0 and 1 as one big-endian value, so {0x12, 0x34} gives cookie 0x1234.
    r.cookie = static_cast<std::uint16_t>(payload::be16(payload, 0));
    return r;
}

future<IIFeature0020ConfigChange::GetCookieResponse> Feature0020ConfigChange::GetCookie() {
    auto reply = send_async(kGetCookie, {}, 0, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then([](future<std::vector<Byte>> done) { return DecodeGetCookie(done.get()); },
                      "decoding Feature0020ConfigChange::GetCookie response");
}

future<void> Feature0020ConfigChange::SetComplete(unsigned short cookie) {
    auto reply = send_async(kSetComplete, cookie_bytes(cookie), 0, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then([](future<std::vector<Byte>> done) { done.get(); },
                      "decoding Feature0020ConfigChange::SetComplete response");
}

bool Feature0020ConfigChange::GetCookieSync(unsigned short* cookie) {
    std::vector<Byte> payload;
    if (!send_matching(kGetCookie, {}, payload, 0, {})) {
        return false;
    }
    // Two bytes are required, because the cookie is decoded here directly rather than through
    // DecodeGetCookie.
    if (payload.size() < 2) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return false;
    }
    if (cookie != nullptr) {
        *cookie = static_cast<unsigned short>((payload[0] << 8) | payload[1]);
    }
    return true;
}

bool Feature0020ConfigChange::SetCompleteSync(unsigned short cookie) {
    std::vector<Byte> payload;
    // The response payload is received but not inspected; only the send outcome is returned.
    return send(kSetComplete, cookie_bytes(cookie), payload, 0);
}

void Feature0020ConfigChange::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                   const std::vector<Byte>& payload) {
    // Only unsolicited SetComplete responses carry a cookie worth publishing; those of other
    // functions are ignored.
    if (function != kSetComplete) {
        return;
    }
    const auto cookie = static_cast<unsigned short>(payload::be16(payload, 0));
    Producer<IIFeature0020ConfigChange::ConfigReport>::notify(
        [software_id, cookie](IIFeature0020ConfigChange::ConfigReport* s) {
            s->onCookieSet(software_id, cookie);
        },
        "Feature0020ConfigChange::ConfigReport::onCookieSet");
}

} // namespace portix
