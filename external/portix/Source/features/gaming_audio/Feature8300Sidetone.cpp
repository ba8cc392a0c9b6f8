/*
 * Sends the sidetone get and set requests to the device as functions 0 to 3, and turns change
 * event 0 into a Report::onSidetoneChangeEvent call carrying three bytes. The two getters share
 * get_byte, which needs a reply of at least one byte.
 */
#include "features/gaming_audio/Feature8300Sidetone.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetSidetone = 0;
constexpr int kSetSidetone = 1;
constexpr int kGetSidetoneState = 2;
constexpr int kSetSidetoneState = 3;

constexpr unsigned kSidetoneChange = 0;
constexpr std::size_t kChangeBytes = 3;

} // namespace

Feature8300Sidetone::Feature8300Sidetone(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Returns false and leaves value untouched when the request fails; otherwise value takes reply
// byte 0 and any further bytes are ignored.
bool Feature8300Sidetone::get_byte(int function, unsigned int& value) {
    const auto p = kit::request(*this, {.function = function, .min_length = 1});
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 0);
    return true;
}

bool Feature8300Sidetone::getSidetone(unsigned int& value) {
    return get_byte(kGetSidetone, value);
}

bool Feature8300Sidetone::setSidetone(const Byte& value) {
    return kit::request(*this, {.function = kSetSidetone, .params = {value}}).has_value();
}

bool Feature8300Sidetone::getSidetoneState(unsigned int& value) {
    return get_byte(kGetSidetoneState, value);
}

// Both bytes go out in order as the two parameters. Only whether the request succeeded is checked,
// and the reply content is not read.
bool Feature8300Sidetone::setSidetoneState(const Byte& first, const Byte& second) {
    return kit::request(*this, {.function = kSetSidetoneState, .params = {first, second}})
        .has_value();
}

// Only event 0 with at least three bytes is published. Other event indexes and shorter payloads
// are dropped without setting an error.
void Feature8300Sidetone::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    if (event_index != kSidetoneChange || payload.size() < kChangeBytes) {
        return;
    }
    kit::publish(*this, &Report::onSidetoneChangeEvent,
                 "Feature8300Sidetone::Report::onSidetoneChangeEvent",
                 static_cast<unsigned int>(payload::u8(payload, 0)),
                 static_cast<unsigned int>(payload::u8(payload, 1)),
                 static_cast<unsigned int>(payload::u8(payload, 2)));
}

} // namespace portix
