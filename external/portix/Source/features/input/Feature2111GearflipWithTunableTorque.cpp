/*
 * Implements the gearflip interface with torque. Capabilities come from a four-byte reply, and the
 * mode record is three bytes: mode, mode value and torque value. The setter sends the same three
 * bytes that the getter reads back. Each method returns false without touching its outputs when
 * kit::request yields nothing.
 */
#include "features/input/Feature2111GearflipWithTunableTorque.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCapabilities = 0;
constexpr int kGetMode = 1;
constexpr int kSetMode = 2;

constexpr std::size_t kCapabilitiesLength = 4;
// Mode, mode value and torque value.
constexpr std::size_t kModeLength = 3;

} // namespace

Feature2111GearflipWithTunableTorque::Feature2111GearflipWithTunableTorque(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2111GearflipWithTunableTorque::GetCapabilities(bool* flag, std::uint8_t* value0,
                                                           std::uint8_t* value1,
                                                           std::uint8_t* value2) {
    const auto p =
        kit::request(*this, {.function = kGetCapabilities, .min_length = kCapabilitiesLength});
    if (!p) {
        return false;
    }
    // Only bit 0 of byte 0 is the flag, so 0x03 and 0x01 both give true and the other bits are
    // ignored.
    kit::output(flag, (payload::u8(*p, 0) & 0x01) != 0);
    kit::output(value0, payload::u8(*p, 1));
    kit::output(value1, payload::u8(*p, 2));
    kit::output(value2, payload::u8(*p, 3));
    return true;
}

bool Feature2111GearflipWithTunableTorque::GetMode(std::uint32_t* mode, std::uint8_t* modeValue,
                                                   std::uint8_t* torqueValue) {
    const auto p = kit::request(*this, {.function = kGetMode, .min_length = kModeLength});
    if (!p) {
        return false;
    }
    kit::output(mode, payload::u8(*p, 0));
    kit::output(modeValue, payload::u8(*p, 1));
    kit::output(torqueValue, payload::u8(*p, 2));
    return true;
}

bool Feature2111GearflipWithTunableTorque::SetMode(std::uint32_t mode, std::uint8_t modeValue,
                                                   std::uint8_t torqueValue, std::uint32_t* outMode,
                                                   std::uint8_t* outModeValue,
                                                   std::uint8_t* outTorqueValue) {
    // mode is cut to its low byte, so 0x102 sends 0x02.
    const auto p = kit::request(*this, {.function = kSetMode,
                                        .params = {static_cast<Byte>(mode), modeValue, torqueValue},
                                        .min_length = kModeLength});
    if (!p) {
        return false;
    }
    // The outputs echo the device's reply, so they show the values it applied rather than the ones
    // requested.
    kit::output(outMode, payload::u8(*p, 0));
    kit::output(outModeValue, payload::u8(*p, 1));
    kit::output(outTorqueValue, payload::u8(*p, 2));
    return true;
}

} // namespace portix
