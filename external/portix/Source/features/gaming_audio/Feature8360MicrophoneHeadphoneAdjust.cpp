#include "features/gaming_audio/Feature8360MicrophoneHeadphoneAdjust.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetJackInfo = 1;
constexpr int kGetJackLevel = 2;
constexpr int kSetJackLevel = 3;

constexpr unsigned kJackLevelChanged = 0;
// Jack and flag lead the event; the levels fill the rest.
constexpr std::size_t kLevelsOffset = 2;

Byte low(int value) {
    return static_cast<Byte>(value & 0xFF);
}

} // namespace

Feature8360MicrophoneHeadphoneAdjust::Feature8360MicrophoneHeadphoneAdjust(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8360MicrophoneHeadphoneAdjust::getInfo(unsigned int& value) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 1});
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 0);
    return true;
}

bool Feature8360MicrophoneHeadphoneAdjust::getJackInfo(int jack, unsigned int& r0,
                                                       unsigned int& r1) {
    const auto p =
        kit::request(*this, {.function = kGetJackInfo, .params = {low(jack)}, .min_length = 2});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    r1 = payload::u8(*p, 1);
    return true;
}

bool Feature8360MicrophoneHeadphoneAdjust::getJackLevel(int jack, int selector, unsigned int& r0,
                                                        unsigned int& r1, unsigned int& r2,
                                                        unsigned int& r3) {
    const auto p = kit::request(
        *this, {.function = kGetJackLevel, .params = {low(jack), low(selector)}, .min_length = 4});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    r1 = payload::u8(*p, 1);
    r2 = payload::u8(*p, 2);
    r3 = payload::u8(*p, 3);
    return true;
}

bool Feature8360MicrophoneHeadphoneAdjust::setJackLevel(int jack, int selector, int level,
                                                        unsigned int& r0, unsigned int& r1,
                                                        unsigned int& r2) {
    const auto p = kit::request(*this, {.function = kSetJackLevel,
                                        .params = {low(jack), low(selector), low(level)},
                                        .min_length = 3});
    if (!p) {
        return false;
    }
    r0 = payload::u8(*p, 0);
    r1 = payload::u8(*p, 1);
    r2 = payload::u8(*p, 2);
    return true;
}

void Feature8360MicrophoneHeadphoneAdjust::onFeatureReport(unsigned event_index,
                                                           const std::vector<Byte>& payload) {
    if (payload.empty() || (event_index == kJackLevelChanged && payload.size() < kLevelsOffset)) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    if (event_index != kJackLevelChanged) {
        return;
    }
    const auto tail = payload::tail(payload, kLevelsOffset);
    kit::publish(*this, &Report::onJackLevelChanged,
                 "Feature8360MicrophoneHeadphoneAdjust::Report::onJackLevelChanged",
                 int{payload::u8(payload, 0)}, payload::u8(payload, 1) == 1,
                 std::vector<int>(tail.begin(), tail.end()));
}

} // namespace portix
