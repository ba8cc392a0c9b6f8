/*
 * Reads and writes the bass tone as one byte through functions 0 and 1, and forwards change event
 * 0 as Report::onBassToneChangeEvent with that byte.
 */
#include "features/gaming_audio/Feature8305BassTone.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetBassTone = 0;
constexpr int kSetBassTone = 1;

constexpr unsigned kBassToneChange = 0;
// The event carries three bytes although only the first is the bass tone.
constexpr std::size_t kChangeBytes = 3;

} // namespace

Feature8305BassTone::Feature8305BassTone(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// A failed request returns false with value left as it was, and a success stores reply byte 0.
bool Feature8305BassTone::getBassTone(unsigned int& value) {
    const auto p = kit::request(*this, {.function = kGetBassTone, .min_length = 1});
    if (!p) {
        return false;
    }
    value = payload::u8(*p, 0);
    return true;
}

bool Feature8305BassTone::setBassTone(const Byte& value) {
    return kit::request(*this, {.function = kSetBassTone, .params = {value}}).has_value();
}

void Feature8305BassTone::onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) {
    // Payloads under three bytes and other event indexes are dropped silently, so a one-byte or
    // two-byte event is never published.
    if (event_index != kBassToneChange || payload.size() < kChangeBytes) {
        return;
    }
    kit::publish(*this, &Report::onBassToneChangeEvent,
                 "Feature8305BassTone::Report::onBassToneChangeEvent",
                 static_cast<unsigned int>(payload::u8(payload, 0)));
}

} // namespace portix
