#include "features/framework/FeatureKit.hpp"

#include "core/LastError.hpp"

namespace portix::kit {

bool params_fit(const std::vector<Byte>& params) {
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
    if (payload.size() < call.min_length) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return std::nullopt;
    }
    return payload;
}

} // namespace portix::kit
