/*
 * Talks to a touch pad that reports the raw coordinates of two contacts. Info, mode and settings
 * are read or written with blocking kit::request calls, and writes first require
 * ensure_configured. The last mode read or written is cached under a shared mutex. Event 0 reports
 * use that cached mode to decode their coordinates as 14-bit or 13-bit values. Echoes of another
 * sender's mode write are republished as onModeChanged.
 */
#include "features/input/Feature6100TouchPadRawXY.hpp"

#include <mutex>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kGetMode = 1;
constexpr int kSetMode = 2;
constexpr int kGetSettings = 3;
constexpr int kSetSettings = 4;
constexpr std::size_t kInfoLength = 16;
constexpr std::size_t kSettingsLength = 5;
constexpr std::size_t kReportLength = 16;
// Mode value that switches report coordinates to the 14-bit layout; every other mode uses 13 bits.
constexpr std::uint32_t kWideMode = 0x41;

// top holds the two highest bits of the high byte, value the sign-extended coordinate, flag the
// 13-bit layout's extra bit.
struct Coordinate {
    std::int32_t top;
    std::int32_t value;
    bool flag;
};

// The coordinate of bytes (high, low): 14 bits in the wide mode, else 13
// with a flag in bit 5.
Coordinate coordinate(Byte high, Byte low, bool wide) {
    const std::uint32_t raw = (static_cast<std::uint32_t>(high) << 8) | low;
    const unsigned bits = wide ? 14 : 13;
    const std::uint32_t mask = (1u << bits) - 1;
    std::int32_t value = static_cast<std::int32_t>(raw & mask);
    // Sign extension. Wide: bytes 0x3F 0xFF give raw 0x3FFF with bit 13 set, so 0x3FFF - 0x4000 =
    // -1. Narrow: 0x10 0x00 gives 0x1000 - 0x2000 = -4096.
    if ((raw >> (bits - 1)) & 1u) {
        value -= static_cast<std::int32_t>(1u << bits);
    }
    return {high >> 6, value, !wide && (high & 0x20) != 0};
}

} // namespace

Feature6100TouchPadRawXY::Feature6100TouchPadRawXY(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// Readers share the lock, so onFeatureReport can read the mode while GetMode or SetMode replace
// it.
std::uint32_t Feature6100TouchPadRawXY::mode() const {
    std::shared_lock lock(mode_mutex_);
    return mode_;
}

void Feature6100TouchPadRawXY::set_mode(std::uint32_t mode) {
    std::unique_lock lock(mode_mutex_);
    mode_ = mode;
}

bool Feature6100TouchPadRawXY::GetTouchPadInfo(TouchPadInfo* info) {
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = kInfoLength});
    if (!p) {
        return false;
    }
    const auto& b = *p;
    // Bytes 10 and 11 are not read, and only bit 0 of byte 9 is used.
    kit::output(info, TouchPadInfo{payload::be16(b, 0), payload::be16(b, 2), b[4], b[5], b[6], b[7],
                                   b[8], (b[9] & 1u) != 0, b[12], payload::be16(b, 13), b[15]});
    return true;
}

bool Feature6100TouchPadRawXY::GetMode(std::uint8_t* mode) {
    const auto p = kit::request(*this, {.function = kGetMode, .min_length = 1});
    if (!p) {
        return false;
    }
    // The cache is updated only when a destination is given, so GetMode(nullptr) leaves it as it
    // was.
    if (mode != nullptr) {
        *mode = (*p)[0];
        set_mode((*p)[0]);
    }
    return true;
}

bool Feature6100TouchPadRawXY::SetMode(std::uint8_t mode) {
    if (!ensure_configured()) {
        return false;
    }
    if (!kit::request(*this, {.function = kSetMode, .params = {mode}})) {
        return false;
    }
    // Cached only after the device accepted the write, so a failed request keeps the old layout
    // for reports.
    set_mode(mode);
    return true;
}

bool Feature6100TouchPadRawXY::GetSettingsBlock(std::vector<Byte>* block) {
    const auto p = kit::request(*this, {.function = kGetSettings, .min_length = kSettingsLength});
    if (!p) {
        return false;
    }
    // Replies longer than five bytes are cut to the first five.
    kit::output(block, std::vector<Byte>(p->begin(), p->begin() + kSettingsLength));
    return true;
}

bool Feature6100TouchPadRawXY::SetSettingsBlock(const std::vector<Byte>& block) {
    if (!ensure_configured()) {
        return false;
    }
    // Blocks shorter than five bytes fail with InvalidArgument; longer blocks are sent whole.
    if (block.size() < kSettingsLength) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    return kit::request(*this, {.function = kSetSettings, .params = block}).has_value();
}

void Feature6100TouchPadRawXY::onFeatureReport(unsigned event_index,
                                               const std::vector<Byte>& payload) {
    // Every event needs 16 bytes, even event 1, which publishes no data.
    if (payload.size() < kReportLength) {
        return;
    }
    if (event_index == 1) {
        kit::publish(*this, &Report::onGestureHandledByDevice,
                     "Feature6100TouchPadRawXY::Report::onGestureHandledByDevice");
        return;
    }
    if (event_index != 0) {
        return;
    }
    const auto& p = payload;
    DualXYData d;
    d.word0 = payload::be16(p, 0);
    const bool first_wide = mode() == kWideMode;
    const auto x1 = coordinate(p[2], p[3], first_wide);
    const auto y1 = coordinate(p[4], p[5], first_wide);
    const bool second_wide = mode() == kWideMode;
    const auto x2 = coordinate(p[9], p[10], second_wide);
    const auto y2 = coordinate(p[11], p[12], second_wide);
    d.x1Top = x1.top;
    d.y1Top = y1.top;
    d.x1 = x1.value;
    d.x1Flag = x1.flag;
    d.y1 = y1.value;
    d.y1Flag = y1.flag;
    d.byte6 = p[6];
    d.byte7 = p[7];
    // Byte 8 is split: its high nibble goes here and its low four bits become the flags below;
    // byte 15 splits likewise into high15 and low15.
    d.high8 = p[8] >> 4;
    d.x2Top = x2.top;
    d.y2Top = y2.top;
    d.x2 = x2.value;
    d.x2Flag = x2.flag;
    d.y2 = y2.value;
    d.y2Flag = y2.flag;
    d.byte13 = p[13];
    d.byte14 = p[14];
    d.high15 = p[15] >> 4;
    d.flag8Bit0 = (p[8] & 0x01) != 0;
    d.flag8Bit1 = (p[8] & 0x02) != 0;
    d.flag8Bit2 = (p[8] & 0x04) != 0;
    d.flag8Bit3 = (p[8] & 0x08) != 0;
    d.low15 = p[15] & 0x0F;
    kit::publish(*this, &Report::onDualXYData, "Feature6100TouchPadRawXY::Report::onDualXYData", d);
}

void Feature6100TouchPadRawXY::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                    const std::vector<Byte>&) {
    // Only echoes of SetMode are republished, carrying the software id of whoever sent them.
    if (function != kSetMode) {
        return;
    }
    kit::publish(*this, &Report::onModeChanged, "Feature6100TouchPadRawXY::Report::onModeChanged",
                 software_id);
}

} // namespace portix
