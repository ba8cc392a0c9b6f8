/*
 * Implements Feature8090ModeStatus. GetModeStatus and GetModeStatusInfo share get_pair, which
 * sends a bare function number and copies the first two reply bytes. SetModeStatus sends a
 * four-byte request unchanged. Event 0 reports of at least two bytes publish four status bytes.
 */
#include "features/gaming_audio/Feature8090ModeStatus.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetStatus = 0;
constexpr int kSetStatus = 1;
constexpr int kGetInfo = 2;

} // namespace

Feature8090ModeStatus::Feature8090ModeStatus(int feature_id, int feature_index,
                                             std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Serves both two-byte getters; on failure out keeps its old contents.
bool Feature8090ModeStatus::get_pair(int function, std::array<Byte, 2>& out) {
    const auto p = kit::request(*this, {.function = function, .min_length = 2});
    if (!p) {
        return false;
    }
    out = {payload::u8(*p, 0), payload::u8(*p, 1)};
    return true;
}

bool Feature8090ModeStatus::GetModeStatus(std::array<Byte, 2>& status) {
    return get_pair(kGetStatus, status);
}

bool Feature8090ModeStatus::SetModeStatus(const std::array<Byte, 4>& request) {
    // The four bytes go out in array order as the whole parameter list.
    return kit::request(*this, {.function = kSetStatus, .params = {request.begin(), request.end()}})
        .has_value();
}

bool Feature8090ModeStatus::GetModeStatusInfo(std::array<Byte, 2>& info) {
    return get_pair(kGetInfo, info);
}

void Feature8090ModeStatus::onFeatureReport(unsigned event_index,
                                            const std::vector<Byte>& payload) {
    // Two bytes are the least a report may carry to be published at all.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    // Bytes 2 and 3 are only there in a padded report: missing ones read as 0.
    kit::publish(*this, &Report::onStatusReport, "Feature8090ModeStatus::Report::onStatusReport",
                 payload::u8(payload, 0), payload::u8(payload, 1), payload::u8(payload, 2),
                 payload::u8(payload, 3));
}

} // namespace portix
