/*
 * Switches the device between hosts and manages its host cookies, with each operation a blocking
 * request. Host switching can either wait for the reply or send without expecting one. Cookies are
 * copied byte by byte into a caller buffer whose capacity comes in through count. A successful
 * cookie write is announced to listeners with the device, host and cookie.
 */
#include "features/power_lighting/Feature1814ChangeHost.hpp"

#include "core/sync_get.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Request function numbers 0 to 3.
constexpr int kGetHostInfo = 0;
constexpr int kSwitchHost = 1;
constexpr int kGetCookies = 2;
constexpr int kSetCookie = 3;

} // namespace

Feature1814ChangeHost::Feature1814ChangeHost(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1814ChangeHost::GetHostInfo(short* info0, short* info1, short* info2) {
    // Only two bytes are required; the host info values come from the first three reply bytes.
    const auto p = kit::request(*this, {.function = kGetHostInfo, .min_length = 2});
    if (!p) {
        return false;
    }
    // The third byte is optional: missing, it reads as 0.
    kit::output(info0, payload::u8(*p, 0));
    kit::output(info1, payload::u8(*p, 1));
    kit::output(info2, payload::u8(*p, 2));
    return true;
}

bool Feature1814ChangeHost::SwitchHost(short host, bool waitForReply) {
    // The host number is cut to one byte.
    const std::vector<Byte> params{static_cast<Byte>(host)};
    if (waitForReply) {
        return kit::request(*this, {.function = kSwitchHost, .params = params}).has_value();
    }
    // The device may leave for the other host before it answers.
    return sync_get(send_no_response_async(kSwitchHost, params));
}

bool Feature1814ChangeHost::GetCookies(short* count, short* cookies) {
    // Count is in and out: the buffer's capacity going in, the number of cookies written coming
    // out. It must be positive.
    if (count == nullptr || cookies == nullptr || *count <= 0) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetCookies});
    if (!p) {
        return false;
    }
    // Each reply byte is one cookie, so the reply length is the cookie count.
    const auto length = static_cast<short>(p->size());
    // A buffer smaller than the reply fails with count and cookies unchanged. A capacity of 5
    // against a 6-byte reply returns false.
    if (length < 0 || *count < length) {
        return false;
    }
    *count = length;
    for (short i = 0; i < length; ++i) {
        // Each byte is widened to a short with a value from 0 to 255.
        cookies[i] = static_cast<short>((*p)[static_cast<std::size_t>(i)]);
    }
    return true;
}

bool Feature1814ChangeHost::SetCookie(short host, short cookie) {
    // Both host and cookie are sent as single bytes.
    if (!kit::request(*this, {.function = kSetCookie,
                              .params = {static_cast<Byte>(host), static_cast<Byte>(cookie)}})) {
        return false;
    }
    auto dev = device();
    // Listeners hear of the change only after the request succeeds. They receive host and cookie
    // as the caller passed them, not cut to a byte.
    kit::publish(*this, &CookieChange::onCookieChange,
                 "Feature1814ChangeHost::CookieChange::onCookieChange", std::move(dev), host,
                 cookie);
    return true;
}

} // namespace portix
