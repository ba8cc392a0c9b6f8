/*
 * Reads and acknowledges a device's configuration cookie, a 16-bit value sent high byte first, in
 * both future-returning and blocking forms. GetCookie decodes its reply with DecodeGetCookie, and
 * SetComplete sends the cookie back. A SetComplete reply that reaches onUnexpectedResponse is
 * passed on as an onCookieSet notification.
 */
#include "features/device_info/Feature0020ConfigChange.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCookie = 0;
constexpr int kSetComplete = 1;

// A cookie of 0x1234 becomes the two bytes 12 34.
std::vector<Byte> cookie_bytes(unsigned short cookie) {
    std::vector<Byte> params(2);
    payload::put_be16(params, 0, cookie);
    return params;
}

} // namespace

Feature0020ConfigChange::Feature0020ConfigChange(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

IIFeature0020ConfigChange::GetCookieResponse
Feature0020ConfigChange::DecodeGetCookie(const std::vector<Byte>& payload) {
    return GetCookieResponse{payload::be16(payload, 0)};
}

future<IIFeature0020ConfigChange::GetCookieResponse> Feature0020ConfigChange::GetCookie() {
    return kit::request_async(*this, {.function = kGetCookie},
                              "decoding Feature0020ConfigChange::GetCookie response",
                              &DecodeGetCookie);
}

future<void> Feature0020ConfigChange::SetComplete(unsigned short cookie) {
    // No decoder is given, so the future carries no value.
    return kit::request_async(*this, {.function = kSetComplete, .params = cookie_bytes(cookie)},
                              "decoding Feature0020ConfigChange::SetComplete response");
}

bool Feature0020ConfigChange::GetCookieSync(unsigned short* cookie) {
    // Unlike the async form, this asks for at least two reply bytes.
    const auto p = kit::request(*this, {.function = kGetCookie, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(cookie, payload::be16(*p, 0));
    return true;
}

bool Feature0020ConfigChange::SetCompleteSync(unsigned short cookie) {
    return kit::request(*this, {.function = kSetComplete, .params = cookie_bytes(cookie)})
        .has_value();
}

void Feature0020ConfigChange::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                   const std::vector<Byte>& payload) {
    // Other functions are ignored. The cookie is read from payload bytes 0 and 1 and sent with the
    // reply's software id.
    if (function != kSetComplete) {
        return;
    }
    kit::publish(*this, &ConfigReport::onCookieSet,
                 "Feature0020ConfigChange::ConfigReport::onCookieSet", software_id,
                 static_cast<unsigned short>(payload::be16(payload, 0)));
}

} // namespace portix
