#include "features/input/Feature1BC0ReportHIDUsages.hpp"

#include <algorithm>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kSetUsages = 1;
constexpr int kResetUsages = 2;

// Usages per request: 3 + 2 x 6 = 15 parameter bytes fill a long report.
constexpr std::size_t kChunk = 6;
constexpr std::size_t kFewestUsages = 2;

void append_be16(std::vector<Byte>& params, unsigned value) {
    params.push_back(static_cast<Byte>(value >> 8));
    params.push_back(static_cast<Byte>(value));
}

} // namespace

Feature1BC0ReportHIDUsages::Feature1BC0ReportHIDUsages(int feature_id, int feature_index,
                                                       std::weak_ptr<IDevice> device,
                                                       int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1BC0ReportHIDUsages::Probe() {
    return true;
}

bool Feature1BC0ReportHIDUsages::SetUsages(std::uint8_t selector, UsagePackage package) {
    // Chunk by chunk rather than one call per chunk, so a long list costs
    // neither stack depth nor a copy of its remainder per chunk.
    const auto& usages = package.usages;
    std::size_t at = 0;
    do {
        // Every request carries at least two usages: a lone last one is refused.
        if (usages.size() - at < kFewestUsages) {
            return false;
        }
        const auto chunk = std::min(usages.size() - at, kChunk);
        std::vector<Byte> params{selector};
        append_be16(params, package.usagePage);
        for (std::size_t i = at; i < at + chunk; ++i) {
            append_be16(params, usages[i]);
        }
        if (!kit::request(*this, {.function = kSetUsages, .params = std::move(params)})) {
            return false;
        }
        at += chunk;
    } while (at < usages.size());
    return true;
}

bool Feature1BC0ReportHIDUsages::ResetUsages() {
    return kit::request(*this, {.function = kResetUsages}).has_value();
}

void Feature1BC0ReportHIDUsages::onFeatureReport(unsigned event_index,
                                                 const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    UsagePackage package{payload::be16(payload, 0), {}};
    // Only whole pairs: a trailing odd byte is no usage.
    for (std::size_t i = 2; payload::has(payload, i, 2); i += 2) {
        const unsigned usage = payload::be16(payload, i);
        if (usage != 0) {
            package.usages.push_back(usage);
        }
    }
    kit::publish(*this, &Report::OnUsageEvent, "IFeature1BC0ReportHIDUsages::Report::OnUsageEvent",
                 package);
}

} // namespace portix
