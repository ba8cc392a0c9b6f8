/*
 * Drives a wheel's axis response curve feature: general and per-axis information, chunked point
 * reads, curve writes, response sampling, and save, reload or reset. A write is a three-step
 * transfer: BeginCurveWrite, then any number of WriteCurvePoints calls, then EndCurveWrite.
 * pending_axis_, guarded by transfer_mutex_, records the axis in mid-transfer, so a second Begin
 * is refused and Write or End without a Begin fails. Chunk sizes come from the information bytes,
 * capped at what one report holds. Reports with event index 0 or 1 are republished as
 * onSaveComplete or onReloadComplete with their first two bytes.
 */
#include "features/wheel/Feature80A4AxisResponseCurve.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetAxisInfo = 1;
constexpr int kReadPoints = 2;
constexpr int kBeginWrite = 3;
constexpr int kWritePoints = 4;
constexpr int kEndWrite = 5;
constexpr int kReset = 6;
constexpr int kGetResponse = 7;
constexpr int kSave = 8;
constexpr int kReload = 9;

constexpr std::size_t kPointBytes = 4;
// A long report carries 16 payload bytes: a read answer has a 4-byte head, a
// write request a count byte before its points.
constexpr std::size_t kReadHead = 4;
// Both limits work out to 3 points: (16 - 4) / 4 for answers and 15 / 4 for writes, which leave
// their spare three bytes unused.
constexpr std::size_t kPointsPerAnswer = (16 - kReadHead) / kPointBytes;
constexpr std::size_t kPointsPerWrite = (16 - 1) / kPointBytes;

// Builds the axis followed by the input as three bytes, with the input in bytes 1 and 2.
std::vector<Byte> input_params(std::uint8_t axis, std::uint16_t input) {
    std::vector<Byte> params{axis, 0, 0};
    payload::put_be16(params, 1, input);
    return params;
}

} // namespace

Feature80A4AxisResponseCurve::Feature80A4AxisResponseCurve(int feature_id, int feature_index,
                                                           std::weak_ptr<IDevice> device,
                                                           int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature80A4AxisResponseCurve::GetInfo(std::uint8_t* info) {
    // Goes out even while the device counts as not connected. All four bytes
    // are copied, so a short report's three do not do.
    const auto p =
        kit::request(*this, {.function = kGetInfo, .cache_mode = kit::kCacheable, .min_length = 4});
    if (!p) {
        return false;
    }
    // The caller must pass at least four writable bytes.
    for (std::size_t i = 0; i < 4; ++i) {
        info[i] = payload::u8(*p, i);
    }
    return true;
}

bool Feature80A4AxisResponseCurve::GetAxisInfo(std::uint8_t axis, AxisCurveInfo* info) {
    const auto p =
        kit::request(*this, {.function = kGetAxisInfo, .params = {axis}, .min_length = 11});
    if (!p) {
        return false;
    }
    // The eleven bytes hold single bytes at offsets 0, 5 and 10, each followed by two 16-bit
    // values.
    if (info != nullptr) {
        info->info1 = payload::u8(*p, 0);
        info->info2 = payload::be16(*p, 1);
        info->info3 = payload::be16(*p, 3);
        info->info4 = payload::u8(*p, 5);
        info->info5 = payload::be16(*p, 6);
        info->info6 = payload::be16(*p, 8);
        info->info7 = payload::u8(*p, 10);
    }
    return true;
}

bool Feature80A4AxisResponseCurve::points_per_request(std::size_t info_byte, std::size_t fit,
                                                      std::size_t* points) {
    std::uint8_t info[4] = {};
    if (!GetInfo(info)) {
        return false;
    }
    if (info[info_byte] == 0) {
        // A wheel that allows no points per request would keep us asking forever.
        set_last_error_code(ErrorCode::CommandResponseInvalid);
        return false;
    }
    *points = std::min<std::size_t>(info[info_byte], fit);
    return true;
}

bool Feature80A4AxisResponseCurve::ReadCurvePoints(std::uint8_t axis, std::uint16_t first,
                                                   std::uint8_t count, CurvePoints* points) {
    if (points == nullptr) {
        return false;
    }
    // Cleared first, so after a failure it holds only the points from chunks that had already
    // arrived.
    points->points.clear();
    std::size_t per_request = 0;
    if (!points_per_request(1, kPointsPerAnswer, &per_request)) {
        return false;
    }
    std::size_t remaining = count;
    std::uint16_t index = first;
    // With first 10, count 7 and 3 points per request, this asks for 3 points at 10, 3 at 13 and 1
    // at 16.
    while (remaining > 0) {
        const auto n = static_cast<std::uint8_t>(std::min(remaining, per_request));
        std::vector<Byte> params{axis, 0, 0, n};
        payload::put_be16(params, 1, index);
        const auto p = kit::request(*this, {.function = kReadPoints, .params = params});
        if (!p) {
            return false;
        }
        // Overwritten by each answer, so the status kept is the last chunk's.
        points->status = payload::u8(*p, 0);
        // The wheel echoes the count it returns in byte 3, and any other count fails the whole
        // read.
        if (payload::u8(*p, 3) != n) {
            return false;
        }
        if (!payload::has(*p, kReadHead, n * kPointBytes)) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = kReadHead + i * kPointBytes;
            points->points.push_back(CurvePoint{payload::be16(*p, at), payload::be16(*p, at + 2)});
        }
        remaining -= n;
        // Kept to 16 bits, so an index past 65535 wraps to 0.
        index = static_cast<std::uint16_t>(index + n);
    }
    return true;
}

bool Feature80A4AxisResponseCurve::BeginCurveWrite(std::uint8_t axis) {
    std::lock_guard<std::mutex> lock(transfer_mutex_);
    // Only one write may be open at a time; a second Begin fails until EndCurveWrite or ResetCurve
    // clears the axis.
    if (pending_axis_ != kNoTransfer) {
        return false;
    }
    if (!kit::request(*this, {.function = kBeginWrite, .params = {axis}})) {
        return false;
    }
    // Recorded only after the wheel accepts the start, so a failed request leaves no transfer
    // open.
    pending_axis_ = axis;
    return true;
}

bool Feature80A4AxisResponseCurve::WriteCurvePoints(const std::vector<CurvePoint>& points) {
    std::lock_guard<std::mutex> lock(transfer_mutex_);
    if (pending_axis_ == kNoTransfer) {
        return false;
    }
    std::size_t per_request = 0;
    if (!points_per_request(2, kPointsPerWrite, &per_request)) {
        return false;
    }
    // More than 255 points are refused without sending any, and an empty list sends nothing yet
    // still returns true.
    if (points.size() > 255) {
        return false;
    }
    for (std::size_t start = 0; start < points.size(); start += per_request) {
        const std::size_t n = std::min(per_request, points.size() - start);
        // One count byte, then four bytes per point: with 3 points per request, 7 points go out as
        // requests of 13, 13 and 5 bytes.
        std::vector<Byte> params(1 + n * kPointBytes);
        params[0] = static_cast<Byte>(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t at = 1 + i * kPointBytes;
            payload::put_be16(params, at, points[start + i].input);
            payload::put_be16(params, at + 2, points[start + i].output);
        }
        // A failed chunk leaves the transfer open, with the earlier chunks already sent.
        if (!kit::request(*this, {.function = kWritePoints, .params = params})) {
            return false;
        }
    }
    return true;
}

bool Feature80A4AxisResponseCurve::EndCurveWrite(std::uint8_t* status, std::uint8_t* second,
                                                 std::size_t* value) {
    std::lock_guard<std::mutex> lock(transfer_mutex_);
    if (pending_axis_ == kNoTransfer) {
        return false;
    }
    // Cleared before the request, so the transfer ends locally even if the wheel's answer fails or
    // is too short.
    pending_axis_ = kNoTransfer;
    const auto p = kit::request(*this, {.function = kEndWrite});
    // The value sits in bytes 2-3: four bytes, more than a short report's three.
    if (!p || p->size() < 4) {
        return false;
    }
    kit::output(status, payload::u8(*p, 0));
    kit::output(second, payload::u8(*p, 1));
    kit::output(value, payload::be16(*p, 2));
    return true;
}

// Same as the three-output form, with the second byte discarded.
bool Feature80A4AxisResponseCurve::EndCurveWrite(std::uint8_t* status, std::size_t* value) {
    return EndCurveWrite(status, nullptr, value);
}

bool Feature80A4AxisResponseCurve::ResetCurve(std::uint8_t which) {
    std::lock_guard<std::mutex> lock(transfer_mutex_);
    // Any open write is dropped, whatever the outcome of the reset request.
    pending_axis_ = kNoTransfer;
    return kit::request(*this, {.function = kReset, .params = {which}}).has_value();
}

bool Feature80A4AxisResponseCurve::GetResponse(std::uint8_t axis, std::uint16_t input,
                                               CurveResponse* response) {
    const auto p =
        kit::request(*this, {.function = kGetResponse, .params = input_params(axis, input)});
    // Five bytes are needed: a status byte, then two 16-bit values.
    if (!p || p->size() < 5) {
        return false;
    }
    if (response != nullptr) {
        response->status = payload::u8(*p, 0);
        response->first = payload::be16(*p, 1);
        response->second = payload::be16(*p, 3);
    }
    return true;
}

bool Feature80A4AxisResponseCurve::SaveCurve(std::uint8_t axis) {
    return kit::request(*this, {.function = kSave, .params = {axis}}).has_value();
}

bool Feature80A4AxisResponseCurve::ReloadCurve(std::uint8_t axis) {
    return kit::request(*this, {.function = kReload, .params = {axis}}).has_value();
}

void Feature80A4AxisResponseCurve::onFeatureReport(unsigned event_index,
                                                   const std::vector<Byte>& payload) {
    // Both event kinds carry two bytes; shorter reports, and event indices other than 0 and 1, are
    // ignored.
    if (payload.size() < 2) {
        return;
    }
    const std::uint8_t first = payload::u8(payload, 0);
    const std::uint8_t second = payload::u8(payload, 1);
    if (event_index == 0) {
        kit::publish(*this, &Event::onSaveComplete,
                     "IFeature80A4AxisResponseCurve::report::onSaveComplete", first, second);
    } else if (event_index == 1) {
        kit::publish(*this, &Event::onReloadComplete,
                     "IFeature80A4AxisResponseCurve::report::onReloadComplete", first, second);
    }
}

} // namespace portix
