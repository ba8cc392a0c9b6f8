/*
 * Maps the microphone polar pattern between device bytes and the PolarPattern enum. Replies and
 * events pass through pattern_of, which keeps values 1 to 4 and turns anything else into Unknown,
 * while the supported list comes from a bit mask. Requests use functions 0 to 2, and event 0
 * reports a change.
 */
#include "features/gaming_audio/Feature8330MicrophonePolarPattern.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetSupportedPolarPatterns = 0;
constexpr int kGetPolarPattern = 1;
constexpr int kSetPolarPattern = 2;

constexpr unsigned kPolarPatternChanged = 0;
// Mask bits 0 to 3 stand for the patterns 1 to 4.
constexpr unsigned kPatternBits = 4;

using Pattern = IIFeature8330MicrophonePolarPattern::PolarPattern;

// For example, 3 becomes pattern 3, while 0 or 5 becomes Unknown.
Pattern pattern_of(Byte value) {
    return value >= 1 && value <= 4 ? static_cast<Pattern>(value) : Pattern::Unknown;
}

} // namespace

Feature8330MicrophonePolarPattern::Feature8330MicrophonePolarPattern(int feature_id,
                                                                     int feature_index,
                                                                     std::weak_ptr<IDevice> device,
                                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8330MicrophonePolarPattern::getSupportedPolarPatterns(
    std::vector<PolarPattern>& patterns) {
    const auto p = kit::request(*this, {.function = kGetSupportedPolarPatterns, .min_length = 1});
    if (!p) {
        return false;
    }
    const auto mask = payload::u8(*p, 0);
    // Bit b adds pattern b + 1, so mask 0x05 gives patterns 1 and 3, and bits 4 to 7 are ignored.
    // patterns is appended to, not cleared.
    for (unsigned bit = 0; bit < kPatternBits; ++bit) {
        if ((mask >> bit) & 1U) {
            patterns.push_back(static_cast<PolarPattern>(bit + 1));
        }
    }
    return true;
}

bool Feature8330MicrophonePolarPattern::getPolarPattern(PolarPattern& pattern) {
    const auto p = kit::request(*this, {.function = kGetPolarPattern, .min_length = 1});
    if (!p) {
        return false;
    }
    pattern = pattern_of(payload::u8(*p, 0));
    return true;
}

bool Feature8330MicrophonePolarPattern::setPolarPattern(int pattern, PolarPattern& result) {
    // Only the low byte of pattern is sent, and result is set from the device's reply byte rather
    // than from the request.
    const auto p = kit::request(*this, {.function = kSetPolarPattern,
                                        .params = {static_cast<Byte>(pattern & 0xFF)},
                                        .min_length = 1});
    if (!p) {
        return false;
    }
    result = pattern_of(payload::u8(*p, 0));
    return true;
}

std::string Feature8330MicrophonePolarPattern::polarPatternName(PolarPattern pattern) {
    switch (pattern) {
    case PolarPattern::Cardioid_Stereo:
        return "Cardioid_Stereo";
    case PolarPattern::Cardioid_Mono:
        return "Cardioid_Mono";
    case PolarPattern::Bidirectional:
        return "Bidirectional";
    case PolarPattern::Omnidirectional:
        return "Omnidirectional";
    default:
        return "Unknown";
    }
}

// Returns the enum's numeric value through a 16-bit cast, which undoes toPolarPattern for patterns
// 1 to 4.
unsigned int Feature8330MicrophonePolarPattern::polarPatternValue(PolarPattern pattern) {
    return static_cast<std::uint16_t>(pattern);
}

Feature8330MicrophonePolarPattern::PolarPattern
Feature8330MicrophonePolarPattern::toPolarPattern(Byte value) {
    return pattern_of(value);
}

void Feature8330MicrophonePolarPattern::onFeatureReport(unsigned event_index,
                                                        const std::vector<Byte>& payload) {
    // An empty payload sets CommandResponseTooShort for any event index, since it is checked
    // before the index. Non-empty reports for other indexes are ignored.
    if (payload.empty()) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    if (event_index != kPolarPatternChanged) {
        return;
    }
    kit::publish(*this, &Report::onMicPolarPatternChanged,
                 "Feature8330MicrophonePolarPattern::Report::onMicPolarPatternChanged",
                 pattern_of(payload::u8(payload, 0)));
}

} // namespace portix
