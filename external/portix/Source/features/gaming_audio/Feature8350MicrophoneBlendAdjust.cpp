/*
 * Drives microphone blend levels and modes through functions 1 to 6, with getInfo and two plain
 * reads handed to the shared microphone helpers. Integer arguments go out through low(), and each
 * reply is read byte by byte after the request checks its minimum length. Event 0 reports a blend
 * level change with three bytes, and event 1 a mode change with two.
 */
#include "features/gaming_audio/Feature8350MicrophoneBlendAdjust.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/gaming_audio/MicrophoneReads.hpp"

namespace portix {

namespace {

using microphone::low;

constexpr int kGetMicBlendLevel = 1;
constexpr int kSetMicBlendLevel = 2;
constexpr int kGetMicBlendStatus = 3;
constexpr int kGetMicBlendPair = 4;
constexpr int kGetMicMode = 5;
constexpr int kSetMicMode = 6;

constexpr unsigned kBlendLevelChanged = 0;
constexpr unsigned kModeChanged = 1;

} // namespace

Feature8350MicrophoneBlendAdjust::Feature8350MicrophoneBlendAdjust(int feature_id,
                                                                   int feature_index,
                                                                   std::weak_ptr<IDevice> device,
                                                                   int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8350MicrophoneBlendAdjust::getInfo(unsigned int& value) {
    return microphone::get_info(*this, value);
}

// Needs four reply bytes. Byte 2 becomes flag, true for any nonzero value, and bytes 0, 1 and 3
// fill r0, r1 and r3.
bool Feature8350MicrophoneBlendAdjust::getMicBlendLevel(int mic, int selector, unsigned int& r0,
                                                        unsigned int& r1, bool& flag,
                                                        unsigned int& r3) {
    const auto p = kit::request(
        *this,
        {.function = kGetMicBlendLevel, .params = {low(mic), low(selector)}, .min_length = 4});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    r1 = payload::u8(*p, 1);
    flag = payload::u8(*p, 2) != 0;
    r3 = payload::u8(*p, 3);
    return true;
}

bool Feature8350MicrophoneBlendAdjust::setMicBlendLevel(int mic, int selector, int level,
                                                        unsigned int& r0, unsigned int& r1,
                                                        bool& flag, unsigned int& r2) {
    // The reply is read into the outputs, so the caller sees what the device reports after the set
    // rather than the level it asked for.
    const auto p = kit::request(*this, {.function = kSetMicBlendLevel,
                                        .params = {low(mic), low(selector), low(level)},
                                        .min_length = 4});
    if (!p) {
        return false;
    }
    // The device answers with the flag and the level in the other order.
    r0 = payload::u8(*p, 0);
    r1 = payload::u8(*p, 1);
    r2 = payload::u8(*p, 2);
    flag = payload::u8(*p, 3) != 0;
    return true;
}

bool Feature8350MicrophoneBlendAdjust::getMicBlendStatus(unsigned int& value) {
    return microphone::read_bytes(*this, kGetMicBlendStatus, {}, {&value});
}

bool Feature8350MicrophoneBlendAdjust::getMicBlendPair(int mic, unsigned int& r0,
                                                       unsigned int& r1) {
    return microphone::read_bytes(*this, kGetMicBlendPair, {low(mic)}, {&r0, &r1});
}

bool Feature8350MicrophoneBlendAdjust::getMicMode(int mic, unsigned int& r0, Mode& mode) {
    const auto p =
        kit::request(*this, {.function = kGetMicMode, .params = {low(mic)}, .min_length = 2});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    // The raw byte is cast to Mode with no range check, so bytes that match no named mode pass
    // through, and modeName reports those as UNKNOWN MODE.
    mode = static_cast<Mode>(payload::u8(*p, 1));
    return true;
}

bool Feature8350MicrophoneBlendAdjust::setMicMode(int mic, Mode mode, unsigned int& r0,
                                                  Mode& result) {
    // The mode goes out as its integer value through low(), and result is taken from the reply
    // rather than from the mode asked for.
    const auto p = kit::request(*this, {.function = kSetMicMode,
                                        .params = {low(mic), low(static_cast<int>(mode))},
                                        .min_length = 2});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    result = static_cast<Mode>(payload::u8(*p, 1));
    return true;
}

// Takes an int so raw bytes can be named. Any value outside the three named modes gives UNKNOWN
// MODE.
std::string Feature8350MicrophoneBlendAdjust::modeName(int mode) {
    switch (mode) {
    case static_cast<int>(Mode::MicrophoneGain):
        return "Microphone Gain";
    case static_cast<int>(Mode::HeadphoneVolume):
        return "Headphone Volume";
    case static_cast<int>(Mode::SidetoneBlend):
        return "Sidetone Blend";
    default:
        return "UNKNOWN MODE";
    }
}

void Feature8350MicrophoneBlendAdjust::onFeatureReport(unsigned event_index,
                                                       const std::vector<Byte>& payload) {
    // Sets CommandResponseTooShort and returns true when the payload is shorter than needed, so
    // each branch can return with the error recorded.
    const auto too_short = [&payload](std::size_t needed) {
        if (payload.size() < needed) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return true;
        }
        return false;
    };
    // An empty payload is an error whatever the event index. After this check, event indexes other
    // than 0 and 1 are ignored.
    if (too_short(1)) {
        return;
    }
    if (event_index == kBlendLevelChanged) {
        if (too_short(3)) {
            return;
        }
        // Each of the three bytes is passed as an int from 0 to 255.
        kit::publish(*this, &Report::onMicBlendLevelChanged,
                     "Feature8350MicrophoneBlendAdjust::Report::onMicBlendLevelChanged",
                     int{payload::u8(payload, 0)}, int{payload::u8(payload, 1)},
                     int{payload::u8(payload, 2)});
    } else if (event_index == kModeChanged) {
        if (too_short(2)) {
            return;
        }
        // Byte 1 is cast to Mode unchecked, as in getMicMode.
        kit::publish(*this, &Report::onMicModeChanged,
                     "Feature8350MicrophoneBlendAdjust::Report::onMicModeChanged",
                     int{payload::u8(payload, 0)}, static_cast<Mode>(payload::u8(payload, 1)));
    }
}

} // namespace portix
