/*
 * Switches a device's firmware-update mode with a request whose only parameters are the guard
 * signature. When a function 1 reply with at least two payload bytes reaches onUnexpectedResponse,
 * it publishes an onCookieSet notification.
 */
#include "features/device_info/Feature00c0DFUControl.hpp"

#include "features/device_info/DfuGuardSignature.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kSetMode = 0;
constexpr unsigned kSettingsEcho = 1;

} // namespace

Feature00c0DFUControl::Feature00c0DFUControl(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature00c0DFUControl::SetDfuControl() {
    // The three guard bytes are the whole parameter list.
    return kit::request(*this, {.function = kSetMode, .params = with_dfu_guard({})}).has_value();
}

void Feature00c0DFUControl::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                 const std::vector<Byte>& payload) {
    // The echo is function 1, not the set-mode function 0. Its cookie is bytes 0 and 1, high byte
    // first.
    if (function != kSettingsEcho || !payload::has(payload, 0, 2)) {
        return;
    }
    kit::publish(*this, &ConfigReport::onCookieSet,
                 "IFeature00c0DFUControl::ConfigReport::onCookieSet",
                 static_cast<unsigned int>(software_id),
                 static_cast<unsigned short>(payload::be16(payload, 0)));
}

} // namespace portix
