/*
 * Implements the multi-roller feature with asynchronous requests. Each getter sends one function
 * number with its parameters through kit::request_async and returns a future. A lambda decodes
 * that future's value from the reply, once the reply has at least min_length bytes. Rotation
 * reports arriving on event 0 are turned into onRotationEvent calls for subscribers.
 */
#include "features/input/Feature4610MultiRoller.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature4610MultiRoller::Feature4610MultiRoller(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Function 0; the count is the low nibble of reply byte 0, so 0x25 yields 5.
future<unsigned char> Feature4610MultiRoller::getCapabilities() {
    return kit::request_async(
        *this, {.function = 0, .min_length = 1},
        "decoding Feature4610MultiRoller::getCapabilities response",
        [](const std::vector<Byte>& p) { return static_cast<unsigned char>(p[0] & 0x0F); });
}

future<IIFeature4610MultiRoller::Roller>
Feature4610MultiRoller::getRollerCapabilities(const std::uint8_t& roller) {
    // Copied so the decoder lambda holds its own value rather than a reference that may no longer
    // be valid when the reply arrives.
    const std::uint8_t number = roller;
    return kit::request_async(
        *this, {.function = 1, .params = {static_cast<Byte>(number & 0x0F)}, .min_length = 3},
        "decoding Feature4610MultiRoller::getRollerCapabilities response",
        [number](const std::vector<Byte>& p) {
            // Byte 2 packs two fields: 0x1A gives 10 from its low nibble and true from bit 4.
            return Roller{number, p[0], p[1], static_cast<std::uint8_t>(p[2] & 0x0F),
                          (p[2] & 0x10) != 0};
        });
}

future<IIFeature4610MultiRoller::ReportingMode>
Feature4610MultiRoller::getMode(const std::uint8_t& roller) {
    return kit::request_async(
        *this, {.function = 2, .params = {static_cast<Byte>(roller & 0x0F)}, .min_length = 1},
        "decoding Feature4610MultiRoller::getMode response",
        [](const std::vector<Byte>& p) { return static_cast<ReportingMode>(p[0] & 0x01); });
}

future<void> Feature4610MultiRoller::setMode(const std::uint8_t& roller, ReportingMode mode) {
    return kit::request_async(
        *this,
        {.function = 3,
         .params = {static_cast<Byte>(roller & 0x0F), static_cast<Byte>(mode & 0x01)}},
        "decoding Feature4610MultiRoller::setMode response");
}

void Feature4610MultiRoller::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    // Bytes 2 to 5 hold a big-endian 32-bit value; a report of 2 to 5 bytes publishes 0 for it.
    const std::uint32_t value = payload.size() < 6 ? 0 : payload::be32(payload, 2);
    kit::publish(
        *this, &RotationEvent::onRotationEvent, "Feature4610MultiRoller::Event::onRotationEvent",
        static_cast<std::uint8_t>(payload[0] & 0x0F), static_cast<std::uint8_t>(payload[1]), value);
}

} // namespace portix
