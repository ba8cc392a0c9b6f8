/*
 * Reads and sets a platform byte and republishes the first byte of each feature report as a
 * platform change, whatever its event index.
 */
#include "features/input/Feature4530DualPlatform.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature4530DualPlatform::Feature4530DualPlatform(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature4530DualPlatform::GetPlatform(short* platform) {
    // Requires one reply byte; platform is written through kit::output only after a successful
    // request.
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(platform, payload::u8(*p, 0));
    return true;
}

bool Feature4530DualPlatform::SetPlatform(unsigned char platform) {
    // Sends the platform byte as the only parameter with function 1; no minimum reply length is
    // requested.
    return kit::request(*this, {.function = 1, .params = {platform}}).has_value();
}

void Feature4530DualPlatform::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    if (payload.empty()) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    kit::publish(*this, &Report::onPlatformChangeEvent,
                 "Feature4530DualPlatform::Report::onPlatformChangeEvent",
                 static_cast<short>(payload[0]));
}

} // namespace portix
