/*
 * Implements axis mapping. Function 0 reads a cacheable info byte, function 1 a six-byte
 * description of one axis, and function 2 that axis's current mapping; function 3 sets the
 * mapping. Event 0 publishes an axis number and its new mapping. Each getter checks the reply's
 * length before decoding and returns false when the reply is too short.
 */
#include "features/wheel/Feature8132AxisMapping.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature8132AxisMapping::Feature8132AxisMapping(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8132AxisMapping::getInfo(std::uint8_t* info) {
    // The info byte may be served from the cache.
    const auto p = kit::request(*this, {.function = 0, .cache_mode = kit::kCacheable});
    if (!p || p->empty()) {
        return false;
    }
    kit::output(info, payload::u8(*p, 0));
    return true;
}

bool Feature8132AxisMapping::getAxisInfo(std::uint8_t axis, AxisInfo* info) {
    const auto p = kit::request(*this, {.function = 1, .params = {axis}});
    // Six bytes: a short report's three are refused rather than read past.
    if (!p || p->size() < 6) {
        return false;
    }
    // info must be non-null, since its fields are written through it directly.
    kit::output(&info->byte0, payload::u8(*p, 0));
    kit::output(&info->byte1, payload::u8(*p, 1));
    kit::output(&info->byte3, payload::u8(*p, 3));
    kit::output(&info->byte2, payload::u8(*p, 2));
    // Bytes 4 and 5 form one big-endian value.
    kit::output(&info->word45, payload::be16(*p, 4));
    return true;
}

bool Feature8132AxisMapping::getAxisMapping(std::uint8_t axis, std::uint8_t* mapping) {
    const auto p = kit::request(*this, {.function = 2, .params = {axis}});
    if (!p || p->size() < 2) {
        return false;
    }
    // The mapping is at byte 1; byte 0 is not read.
    kit::output(mapping, payload::u8(*p, 1));
    return true;
}

bool Feature8132AxisMapping::setAxisMapping(std::uint8_t axis, std::uint8_t mapping) {
    return kit::request(*this, {.function = 3, .params = {axis, mapping}}).has_value();
}

void Feature8132AxisMapping::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    // Only event 0 with at least two bytes is published: the axis first, then its mapping.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::OnReportAxisUpdated,
                 "IFeature8132AxisMapping::Report::OnReportAxisUpdated", payload::u8(payload, 0),
                 payload::u8(payload, 1));
}

} // namespace portix
