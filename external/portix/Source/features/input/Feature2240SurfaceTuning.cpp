/*
 * Drives surface tuning on a sensor. Function 0 reads a block of kTuningBlockSize bytes, function
 * 1 writes a three-byte setting followed by a trailer byte, and functions 2 to 6 go out with no
 * parameters through one helper. Two calibration reports are decoded into a success flag plus one
 * or two bytes and published.
 */
#include "features/input/Feature2240SurfaceTuning.hpp"

#include <algorithm>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetTuning = 0;
constexpr int kSetTuning = 1;

constexpr std::size_t kSettingSize = 3;
constexpr Byte kSettingTrailer = 0x01;
constexpr std::size_t kEventLength = 3;

} // namespace

Feature2240SurfaceTuning::Feature2240SurfaceTuning(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2240SurfaceTuning::GetTuning(Byte* block) {
    // A null block fails before anything is sent.
    if (block == nullptr) {
        return false;
    }
    const auto p = kit::request(*this, {.function = kGetTuning, .min_length = 2});
    if (!p) {
        return false;
    }
    // Two to eight bytes: no block, and no error code of its own.
    if (p->size() < kTuningBlockSize) {
        return false;
    }
    // Only the first kTuningBlockSize bytes are copied, so the caller's buffer must hold that
    // many.
    std::copy_n(p->begin(), kTuningBlockSize, block);
    return true;
}

bool Feature2240SurfaceTuning::SetTuning(const Byte* setting) {
    if (setting == nullptr) {
        return false;
    }
    // Reads exactly three bytes from setting, so the caller must supply at least three. With the
    // trailer appended, four parameters go out.
    std::vector<Byte> params(setting, setting + kSettingSize);
    params.push_back(kSettingTrailer);
    return kit::request(*this, {.function = kSetTuning, .params = params}).has_value();
}

bool Feature2240SurfaceTuning::command(int function) {
    // Any reply counts as success; its bytes are not read.
    return kit::request(*this, {.function = function}).has_value();
}

bool Feature2240SurfaceTuning::CallFunction2() {
    return command(2);
}

bool Feature2240SurfaceTuning::CallFunction3() {
    return command(3);
}

bool Feature2240SurfaceTuning::CallFunction4() {
    return command(4);
}

bool Feature2240SurfaceTuning::CallFunction5() {
    return command(5);
}

bool Feature2240SurfaceTuning::CallFunction6() {
    return command(6);
}

void Feature2240SurfaceTuning::onFeatureReport(unsigned event_index,
                                               const std::vector<Byte>& payload) {
    if (payload.size() < kEventLength) {
        return;
    }
    // A zero in byte 0 means success, and anything else means failure.
    const bool ok = payload::u8(payload, 0) == 0;
    if (event_index == 0) {
        // Event 0 passes byte 1 only.
        kit::publish(*this, &Report::onShutterCalibrationDone,
                     "Feature2240SurfaceTuning::Report::onShutterCalibrationDone", ok,
                     static_cast<Byte>(payload::u8(payload, 1)));
    } else if (event_index == 1) {
        // Event 1 passes bytes 1 and 2; any other event index is dropped.
        kit::publish(*this, &Report::onSqualCalibrationDone,
                     "Feature2240SurfaceTuning::Report::onSqualCalibrationDone", ok,
                     static_cast<Byte>(payload::u8(payload, 1)),
                     static_cast<Byte>(payload::u8(payload, 2)));
    }
}

} // namespace portix
