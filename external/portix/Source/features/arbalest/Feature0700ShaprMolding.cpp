/*
 * Implements the molding feature without keeping any state of its own. Each call is one
 * kit::request_async request built from a function number and parameter bytes, with a text that
 * labels the step in failure reports. The device's halt report becomes a MoldingHaltEvent
 * notification through kit::publish.
 */
#include "features/arbalest/Feature0700ShaprMolding.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// SetMoldingPrepMode and StartMolding share it.
constexpr int kSetMode = 0;
constexpr int kGetMode = 1;

// The get request sets no min_length, so an empty reply reaches here and payload::u8 reads its
// missing byte as 0.
IIFeature0700ShaprMolding::MoldingPrepModeState decode_mode(const std::vector<Byte>& p) {
    return static_cast<IIFeature0700ShaprMolding::MoldingPrepModeState>(payload::u8(p, 0));
}

} // namespace

Feature0700ShaprMolding::Feature0700ShaprMolding(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<void> Feature0700ShaprMolding::SetMoldingPrepMode(std::uint8_t mode) {
    return kit::request_async(*this, {.function = kSetMode, .params = {static_cast<Byte>(mode)}},
                              "decoding Feature0700ShaprMolding::SetMoldingPrepMode response");
}

future<IIFeature0700ShaprMolding::MoldingPrepModeState>
Feature0700ShaprMolding::GetMoldingPrepMode() {
    return kit::request_async(*this, {.function = kGetMode},
                              "decoding Feature0700ShaprMolding::GetMoldingPrepMode", &decode_mode);
}

future<void> Feature0700ShaprMolding::StartMolding(const MoldingParams& params) {
    // The five parameter bytes go out in array order on function 0.
    return kit::request_async(
        *this, {.function = kSetMode, .params = std::vector<Byte>(params.begin(), params.end())},
        "decoding Feature0700ShaprMolding::StartMolding response");
}

void Feature0700ShaprMolding::onFeatureReport(unsigned event_index,
                                              const std::vector<Byte>& payload) {
    // Other event indexes are ignored.
    if (event_index != 0) {
        return;
    }
    kit::publish(*this, &MoldingHaltEvent::onMoldingHaltEvent,
                 "Feature0700ShaprMolding::Event::onMoldingHaltEvent",
                 HaltValue{payload::u8(payload, 0), payload::u8(payload, 1)});
}

} // namespace portix
