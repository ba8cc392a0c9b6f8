/*
 * Exposes force pairing through two asynchronous requests and one report handler. The capabilities
 * query decodes its two-byte reply into a response and is marked cacheable. The set call forwards
 * caller-supplied bytes as they are. Device report 0 is turned into a timeout notification for
 * registered listeners.
 */
#include "features/power_lighting/Feature1500ForcePairing.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function 0 queries capabilities, function 1 sets force pairing, and report index 0 signals a
// timeout.
constexpr int kGetCapabilities = 0;
constexpr int kSetForcePairing = 1;
constexpr unsigned kTimeoutEvent = 0;

} // namespace

Feature1500ForcePairing::Feature1500ForcePairing(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature1500ForcePairing::GetCapabilitiesResponse>
Feature1500ForcePairing::getCapabilities() {
    // Marked cacheable, so repeated calls may be answered without a new request. A reply shorter
    // than two bytes fails the future.
    return kit::request_async(
        *this, {.function = kGetCapabilities, .cache_mode = kit::kCacheable, .min_length = 2},
        "decoding Feature1500ForcePairing::getCapabilities() response",
        [](const std::vector<Byte>& p) {
            return GetCapabilitiesResponse{payload::u8(p, 0), payload::u8(p, 1)};
        });
}

future<void> Feature1500ForcePairing::setForcePairing(std::vector<Byte> params) {
    // Parameters longer than kit::kMaxParams are refused before anything is sent.
    if (params.size() > kit::kMaxParams) {
        return kit::refuse_params<void>();
    }
    return kit::request_async(*this, {.function = kSetForcePairing, .params = std::move(params)},
                              "decoding Feature1500ForcePairing::setForcePairing() response");
}

void Feature1500ForcePairing::onFeatureReport(unsigned event_index,
                                              const std::vector<Byte>& /*payload*/) {
    // Other report indices are ignored, and the report payload is never read.
    if (event_index != kTimeoutEvent) {
        return;
    }
    kit::publish(*this, &Report::onForcePairingTimeoutEvent,
                 "IFeature1500ForcePairing::Report::onForcePairingTimeoutEvent");
}

} // namespace portix
