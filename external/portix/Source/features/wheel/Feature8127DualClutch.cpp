/*
 * Implements the dual-clutch wheel feature as thin request and response calls. Each getter sends
 * one function number through kit::request and returns false when no payload arrives; otherwise it
 * decodes fields from the payload and writes them through kit::output. Settings travel as four
 * bytes (flag, value, value, flag), both when read by function 2 and when written by function 3.
 * Event 0 publishes those four bytes plus a state and a second flag.
 */
#include "features/wheel/Feature8127DualClutch.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature8127DualClutch::Feature8127DualClutch(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8127DualClutch::getInfo(std::int32_t* info) {
    // Function 0 takes no parameters; only the first reply byte is used.
    const auto p = kit::request(*this, {.function = 0});
    if (!p) {
        return false;
    }
    kit::output(info, payload::u8(*p, 0));
    return true;
}

bool Feature8127DualClutch::getValue(std::uint8_t index, std::uint32_t* value) {
    // Function 1 takes the index as its single parameter byte.
    const auto p = kit::request(*this, {.function = 1, .params = {index}});
    if (!p) {
        return false;
    }
    // A short report carries three bytes; the fourth reads as 0.
    kit::output(value, payload::be32(*p, 0));
    return true;
}

bool Feature8127DualClutch::getSettings(bool* flagA, int* valueA, int* valueB, bool* flagB) {
    // Function 2 is sent with four zero parameter bytes.
    const auto p = kit::request(*this, {.function = 2, .params = {0, 0, 0, 0}});
    if (!p) {
        return false;
    }
    kit::output(flagA, payload::u8(*p, 0) != 0);
    kit::output(valueA, payload::u8(*p, 1));
    kit::output(valueB, payload::u8(*p, 2));
    kit::output(flagB, payload::u8(*p, 3) != 0);
    return true;
}

bool Feature8127DualClutch::setSettings(bool flagA, int valueA, int valueB, bool flagB) {
    // Each value is cut to one byte, so valueA 300 goes out as 44; the flags become 1 or 0.
    const std::vector<Byte> params{static_cast<Byte>(flagA ? 1 : 0), static_cast<Byte>(valueA),
                                   static_cast<Byte>(valueB), static_cast<Byte>(flagB ? 1 : 0)};
    // Success only means a reply came back; its contents are not read.
    return kit::request(*this, {.function = 3, .params = params}).has_value();
}

void Feature8127DualClutch::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    // Events other than 0, and payloads shorter than the four settings bytes, are dropped
    // silently.
    if (event_index != 0 || payload.size() < 4) {
        return;
    }
    // Bytes 4 and 5 read as 0 should a report ever arrive unpadded.
    kit::publish(
        *this, &Report::OnSettingsChanged, "feature8127dualclutch::report::OnSettingsChanged",
        payload::u8(payload, 0) != 0, static_cast<int>(payload::u8(payload, 1)),
        static_cast<int>(payload::u8(payload, 2)), payload::u8(payload, 3) != 0,
        static_cast<DualClutchState>(payload::u8(payload, 4)), payload::u8(payload, 5) != 0);
}

} // namespace portix
