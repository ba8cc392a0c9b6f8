/*
 * Implements Feature8060ReportRate with three uncached requests. The rate list and the current
 * rate come back as one-byte replies written through caller pointers, and SetReportRate sends one
 * byte. Rates must lie in 1 to 8, both before they are sent and when they are read back.
 */
#include "features/gaming_audio/Feature8060ReportRate.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetList = 0;
constexpr int kGetRate = 1;
constexpr int kSetRate = 2;

// Accepts 1 through 8 inclusive; 0 and 9 are rejected.
bool valid_interval(unsigned ms) {
    return ms >= 1 && ms <= 8;
}

} // namespace

Feature8060ReportRate::Feature8060ReportRate(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8060ReportRate::GetReportRateList(Byte* list) {
    // A null output pointer fails without sending a request.
    if (list == nullptr) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetList, .min_length = 1});
    if (!p) {
        return false;
    }
    *list = payload::u8(*p, 0);
    return true;
}

bool Feature8060ReportRate::GetReportRate(Byte* rate) {
    if (rate == nullptr) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetRate, .min_length = 1});
    // A reply outside 1 to 8 fails and leaves *rate unchanged; for example, a reply of 0 returns
    // false.
    if (!p || !valid_interval(payload::u8(*p, 0))) {
        return false;
    }
    *rate = payload::u8(*p, 0);
    return true;
}

bool Feature8060ReportRate::SetReportRate(Byte rate) {
    if (!valid_interval(rate)) {
        return false;
    }
    return kit::request(*this, {.function = kSetRate, .params = {rate}}).has_value();
}

} // namespace portix
