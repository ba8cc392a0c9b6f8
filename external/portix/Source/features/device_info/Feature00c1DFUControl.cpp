/*
 * Implements the second firmware-update control form on top of the shared request helpers.
 * Function 0 reads one state byte. Function 1 sends four caller bytes wrapped by with_dfu_guard.
 * Both return only a success flag and set no last error themselves.
 */
#include "features/device_info/Feature00c1DFUControl.hpp"

#include "features/device_info/DfuGuardSignature.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetState = 0;
constexpr int kSetMode = 1;

} // namespace

Feature00c1DFUControl::Feature00c1DFUControl(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature00c1DFUControl::GetDfuControl(std::uint32_t& state) {
    // With min_length 2, a reply without byte 1 fails inside the request, so the read below never
    // runs past the payload.
    const auto p = kit::request(*this, {.function = kGetState, .min_length = 2});
    if (!p) {
        return false;
    }
    state = payload::u8(*p, 1);
    return true;
}

bool Feature00c1DFUControl::SetDfuControl(std::uint8_t p0, std::uint8_t p1, std::uint8_t p2,
                                          std::uint8_t p3) {
    // Only success matters here; the reply bytes are dropped.
    return kit::request(*this, {.function = kSetMode, .params = with_dfu_guard({p0, p1, p2, p3})})
        .has_value();
}

} // namespace portix
