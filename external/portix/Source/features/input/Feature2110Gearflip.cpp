/*
 * Implements the gearflip interface for a device feature that has no torque and no capability
 * request. It gets and sets a two-byte record of mode and mode value, and ignores every torque
 * argument and output.
 */
#include "features/input/Feature2110Gearflip.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetMode = 0;
constexpr int kSetMode = 1;

// Mode and mode value; this feature has no torque byte.
constexpr std::size_t kModeLength = 2;

} // namespace

Feature2110Gearflip::Feature2110Gearflip(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Always fails without sending anything, and leaves all outputs untouched.
bool Feature2110Gearflip::GetCapabilities(bool*, std::uint8_t*, std::uint8_t*, std::uint8_t*) {
    // The feature has no capability request.
    return false;
}

bool Feature2110Gearflip::GetMode(std::uint32_t* mode, std::uint8_t* modeValue,
                                  std::uint8_t* /*torqueValue*/) {
    const auto p = kit::request(*this, {.function = kGetMode, .min_length = kModeLength});
    if (!p) {
        return false;
    }
    // mode is filled from a single byte, so it never exceeds 255.
    kit::output(mode, payload::u8(*p, 0));
    kit::output(modeValue, payload::u8(*p, 1));
    return true;
}

bool Feature2110Gearflip::SetMode(std::uint32_t mode, std::uint8_t modeValue,
                                  std::uint8_t /*torqueValue*/, std::uint32_t* outMode,
                                  std::uint8_t* outModeValue, std::uint8_t* /*outTorqueValue*/) {
    // Only the low byte of mode is sent, so 0x105 goes out as 0x05. The outputs below come from
    // the reply, not from the arguments.
    const auto p = kit::request(*this, {.function = kSetMode,
                                        .params = {static_cast<Byte>(mode), modeValue},
                                        .min_length = kModeLength});
    if (!p) {
        return false;
    }
    kit::output(outMode, payload::u8(*p, 0));
    kit::output(outModeValue, payload::u8(*p, 1));
    return true;
}

} // namespace portix
