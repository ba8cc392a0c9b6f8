/*
 * Implements Feature8061ExtendedAdjustableReportRate. Four request functions read the supported or
 * current rate list, read the rate for a connection type and set a rate. Event 0 reports publish a
 * connection type together with its new rate. Both list reads are cacheable, need replies of at
 * least two bytes and hand out only byte 1, while the rate read is not marked cacheable.
 */
#include "features/gaming_audio/Feature8061ExtendedAdjustableReportRate.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

// Text for rate codes 0 to 6, each code doubling the rate of the one before, from 125Hz at 0 up to
// 8KHz at 6; every name ends with a space.
const std::map<std::uint8_t, const char*> reportRateNames = {
    {0, "125Hz (8ms) "},  {1, "250Hz (4ms) "},  {2, "500Hz (2ms) "},  {3, "1KHz (1ms) "},
    {4, "2KHz (500us) "}, {5, "4KHz (250us) "}, {6, "8KHz (125us) "},
};

namespace {

constexpr int kGetList = 0;
constexpr int kGetCurrentList = 1;
constexpr int kGetRate = 2;
constexpr int kSetRate = 3;

// Name passed to kit::publish along with each rate-change event.
constexpr const char* kRateChanged =
    "Feature8061ExtendedAdjustableReportRate::Event::ReportRateInfoEvent";

} // namespace

Feature8061ExtendedAdjustableReportRate::Feature8061ExtendedAdjustableReportRate(
    int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8061ExtendedAdjustableReportRate::GetReportRateList(ConnectionType type, Byte* list) {
    const auto p = kit::request(
        *this,
        {.function = kGetList, .params = {type}, .cache_mode = kit::kCacheable, .min_length = 2});
    if (!p) {
        return false;
    }
    // Byte 0 is skipped and only byte 1 is handed out, so a reply {0x01, 0x0F} yields 0x0F.
    kit::output(list, payload::u8(*p, 1));
    return true;
}

bool Feature8061ExtendedAdjustableReportRate::GetCurrentReportRateList(Byte* list) {
    const auto p = kit::request(
        *this, {.function = kGetCurrentList, .cache_mode = kit::kCacheable, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(list, payload::u8(*p, 1));
    return true;
}

bool Feature8061ExtendedAdjustableReportRate::GetReportRate(ConnectionType type, ReportRate& rate) {
    const auto p = kit::request(*this, {.function = kGetRate, .params = {type}, .min_length = 1});
    if (!p) {
        return false;
    }
    // The byte is cast to ReportRate without a range check, so any code from 0 to 255 passes
    // through as is.
    rate = static_cast<ReportRate>(payload::u8(*p, 0));
    return true;
}

bool Feature8061ExtendedAdjustableReportRate::SetReportRate(const ReportRate& rate) {
    return kit::request(*this, {.function = kSetRate, .params = {rate}}).has_value();
}

void Feature8061ExtendedAdjustableReportRate::onFeatureReport(unsigned event_index,
                                                              const std::vector<Byte>& payload) {
    // Reports need byte 0 for the connection type and byte 1 for the rate; shorter ones are
    // dropped.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::ReportRateInfoEvent, kRateChanged,
                 static_cast<ConnectionType>(payload[0]), static_cast<ReportRate>(payload[1]));
}

} // namespace portix
