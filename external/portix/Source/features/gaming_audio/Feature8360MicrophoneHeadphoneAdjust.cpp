/*
 * Reads and sets per-jack levels through functions 1 to 3 and forwards event 0 as
 * Report::onJackLevelChanged. All three requests, the set included, go through
 * microphone::read_bytes, and getInfo uses the same helper as the blend feature.
 */
#include "features/gaming_audio/Feature8360MicrophoneHeadphoneAdjust.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/gaming_audio/MicrophoneReads.hpp"

namespace portix {

namespace {

using microphone::low;

constexpr int kGetJackInfo = 1;
constexpr int kGetJackLevel = 2;
constexpr int kSetJackLevel = 3;

constexpr unsigned kJackLevelChanged = 0;
// Jack and flag lead the event; the levels fill the rest.
constexpr std::size_t kLevelsOffset = 2;

} // namespace

Feature8360MicrophoneHeadphoneAdjust::Feature8360MicrophoneHeadphoneAdjust(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8360MicrophoneHeadphoneAdjust::getInfo(unsigned int& value) {
    return microphone::get_info(*this, value);
}

bool Feature8360MicrophoneHeadphoneAdjust::getJackInfo(int jack, unsigned int& r0,
                                                       unsigned int& r1) {
    return microphone::read_bytes(*this, kGetJackInfo, {low(jack)}, {&r0, &r1});
}

bool Feature8360MicrophoneHeadphoneAdjust::getJackLevel(int jack, int selector, unsigned int& r0,
                                                        unsigned int& r1, unsigned int& r2,
                                                        unsigned int& r3) {
    return microphone::read_bytes(*this, kGetJackLevel, {low(jack), low(selector)},
                                  {&r0, &r1, &r2, &r3});
}

// Like the getters, this reads its result through the shared helper, so r0 to r2 come from the
// reply to the set.
bool Feature8360MicrophoneHeadphoneAdjust::setJackLevel(int jack, int selector, int level,
                                                        unsigned int& r0, unsigned int& r1,
                                                        unsigned int& r2) {
    return microphone::read_bytes(*this, kSetJackLevel, {low(jack), low(selector), low(level)},
                                  {&r0, &r1, &r2});
}

void Feature8360MicrophoneHeadphoneAdjust::onFeatureReport(unsigned event_index,
                                                           const std::vector<Byte>& payload) {
    // An empty payload is an error for any event. Event 0 also needs its jack and flag bytes, so a
    // one-byte event 0 is an error too.
    if (payload.empty() || (event_index == kJackLevelChanged && payload.size() < kLevelsOffset)) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    if (event_index != kJackLevelChanged) {
        return;
    }
    const auto tail = payload::tail(payload, kLevelsOffset);
    // The flag is true only when byte 1 is exactly 1, so 2 or 0xFF publish false. Each level byte
    // becomes an int from 0 to 255 in the published vector.
    kit::publish(*this, &Report::onJackLevelChanged,
                 "Feature8360MicrophoneHeadphoneAdjust::Report::onJackLevelChanged",
                 int{payload::u8(payload, 0)}, payload::u8(payload, 1) == 1,
                 std::vector<int>(tail.begin(), tail.end()));
}

} // namespace portix
