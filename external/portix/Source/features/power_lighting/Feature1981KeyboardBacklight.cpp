/*
 * Gets and sets a keyboard backlight level, each with a one-byte request or reply. It also turns
 * device events into onBacklightChangeEvent notifications published through kit::publish.
 */
#include "features/power_lighting/Feature1981KeyboardBacklight.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature1981KeyboardBacklight::Feature1981KeyboardBacklight(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Function 0 takes no parameters and needs a one-byte reply holding the level.
bool Feature1981KeyboardBacklight::GetBacklight(std::int16_t* level) {
    const auto p = kit::request(*this, {.function = 0, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(level, payload::u8(*p, 0));
    return true;
}

bool Feature1981KeyboardBacklight::SetBacklight(std::int16_t level) {
    // Only the low byte is sent, so a level of 300 goes out as 44.
    return kit::request(*this, {.function = 1, .params = {static_cast<Byte>(level & 0xFF)}})
        .has_value();
}

void Feature1981KeyboardBacklight::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    // A short event publishes nothing and only sets CommandResponseTooShort.
    if (payload.size() < 3) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    // The first three event bytes are each widened to int16_t and published in order; bytes beyond
    // the third are ignored.
    kit::publish(*this, &Report::onBacklightChangeEvent,
                 "Feature1981KeyboardBacklight::Report::onBacklightChangeEvent",
                 static_cast<std::int16_t>(payload[0]), static_cast<std::int16_t>(payload[1]),
                 static_cast<std::int16_t>(payload[2]));
}

} // namespace portix
