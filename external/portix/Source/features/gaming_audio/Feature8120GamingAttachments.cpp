/*
 * Implements Feature8120GamingAttachments, whose replies and events share one list format: a count
 * byte followed by that many attachment ids, decoded by DecodeList. The supported list is kept in
 * supported_, guarded by supported_mutex_, once a request for it succeeds. SetAttachments checks
 * every requested id against that list, fetching it first if needed, before it sends the count and
 * the ids. The attached list is always requested anew, and event 0 reports publish a decoded list.
 */
#include "features/gaming_audio/Feature8120GamingAttachments.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetSupported = 0;
constexpr int kGetAttached = 1;
constexpr int kSetAttached = 2;

// A request carries 16 parameter bytes: the count and fifteen ids.
constexpr std::size_t kMaxIds = 15;

} // namespace

Feature8120GamingAttachments::Feature8120GamingAttachments(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::vector<IIFeature8120GamingAttachments::AttachmentId>
Feature8120GamingAttachments::DecodeList(const std::vector<Byte>& payload) {
    // An empty payload, or a count byte claiming more ids than follow, yields an empty list with
    // CommandResponseTooShort as the last error; for example, {3, 7, 8} fails because only two ids
    // follow.
    if (payload.empty() || !payload::has(payload, 1, payload[0])) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return {};
    }
    std::vector<AttachmentId> ids;
    ids.reserve(payload[0]);
    // Ids sit at bytes 1 to payload[0]; bytes past the count are ignored.
    for (std::size_t i = 1; i <= payload[0]; ++i) {
        ids.push_back(static_cast<AttachmentId>(payload[i]));
    }
    return ids;
}

std::vector<IIFeature8120GamingAttachments::AttachmentId>
Feature8120GamingAttachments::GetSupportedAttachments() {
    // The lock is held across the request, so concurrent first calls wait and then reuse the
    // stored list instead of each sending a request.
    std::lock_guard lock(supported_mutex_);
    if (!supported_) {
        const auto p =
            kit::request(*this, {.function = kGetSupported, .cache_mode = kit::kCacheable});
        if (!p) {
            return {};
        }
        // A malformed reply is stored as an empty list too, so later calls return it without
        // asking again.
        supported_ = DecodeList(*p);
    }
    return *supported_;
}

std::vector<IIFeature8120GamingAttachments::AttachmentId>
Feature8120GamingAttachments::GetAttachments() {
    const auto p = kit::request(*this, {.function = kGetAttached});
    if (!p) {
        return {};
    }
    return DecodeList(*p);
}

bool Feature8120GamingAttachments::SetAttachments(const std::vector<AttachmentId>& ids) {
    // Fifteen ids plus the count byte fill the request; more ids fail before any check.
    if (ids.size() > kMaxIds) {
        return false;
    }
    // An empty list skips validation and sends just a zero count.
    if (!ids.empty()) {
        std::vector<AttachmentId> supported;
        {
            std::lock_guard lock(supported_mutex_);
            if (supported_) {
                supported = *supported_;
            }
        }
        // An empty copy, whether never fetched or stored empty, triggers a fetch; if supported_ is
        // still unset afterwards, the request failed and the call returns false.
        if (supported.empty()) {
            GetSupportedAttachments();
            std::lock_guard lock(supported_mutex_);
            if (!supported_) {
                return false;
            }
            supported = *supported_;
        }
        for (const auto id : ids) {
            if (std::find(supported.begin(), supported.end(), id) == supported.end()) {
                return false;
            }
        }
    }
    std::vector<Byte> params{static_cast<Byte>(ids.size())};
    // Each AttachmentId becomes one byte as it is appended after the count.
    params.insert(params.end(), ids.begin(), ids.end());
    return kit::request(*this, {.function = kSetAttached, .params = params}).has_value();
}

void Feature8120GamingAttachments::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.empty()) {
        return;
    }
    kit::publish(*this, &Report::onAttachmentChanged,
                 "Feature8120GamingAttachments::Report::onAttachmentChanged", DecodeList(payload));
}

} // namespace portix
