/*
 * Implements the blocking kit helpers. params_fit checks a parameter block against kMaxParams
 * before anything is sent. request sends through send_matching and rejects a payload shorter than
 * the call needs. root_version asks the device's root feature for a feature's version and keeps
 * the answer in an atomic the caller owns. Every failure leaves the thread's last error set, or
 * returns kUnknownVersion.
 */
#include "features/framework/FeatureKit.hpp"

#include "core/LastError.hpp"
#include "features/framework/IFeature0000Root.hpp"
#include "features/framework/get_feature.hpp"

namespace portix::kit {

bool params_fit(const std::vector<Byte>& params) {
    // With kMaxParams at 16, a 16-byte block passes, while a 17-byte block is refused before any
    // frame is built.
    if (params.size() > kMaxParams) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    return true;
}

std::optional<std::vector<Byte>> request(IIFeature& feature, const Call& call) {
    // An empty vector: the payload comes back exactly as long as the reply's.
    std::vector<Byte> payload;
    if (!feature.send_matching(call.function, call.params, payload,
                               static_cast<unsigned>(call.cache_mode), call.match)) {
        return std::nullopt;
    }
    // A min_length of 0 accepts any reply, even an empty one; with min_length 3, a 2-byte payload
    // fails here.
    if (payload.size() < call.min_length) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return std::nullopt;
    }
    return payload;
}

int root_version(IIFeature& feature, std::uint16_t feature_id, int root_kind,
                 std::atomic<int>& cached) {
    if (cached.load() != kUnknownVersion) {
        return cached.load();
    }
    auto owner = feature.device();
    if (!owner) {
        return kUnknownVersion;
    }
    auto root = get_feature<IFeature0000Root>(owner, root_kind);
    if (!root) {
        return kUnknownVersion;
    }
    int index = 0;
    bool bit7 = false;
    bool bit6 = false;
    bool bit5 = false;
    int reported = 0;
    // A failed lookup leaves cached at kUnknownVersion, so the load below returns 255 and the next
    // call asks the root again; the index and type bits are read only because GetFeature requires
    // places for them.
    if (root->GetFeature(feature_id, &index, &bit7, &bit6, &bit5, &reported, 0)) {
        cached.store(reported);
    }
    return cached.load();
}

} // namespace portix::kit
