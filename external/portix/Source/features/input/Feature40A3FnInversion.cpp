/*
 * Reads and sets a four-byte Fn-inversion state and publishes every feature report as an Fn-lock
 * change. GetFnInversion and the report handler decode the same layout: byte 0 as a small number,
 * bytes 1 and 2 as nonzero flags, and byte 3 as an integer.
 */
#include "features/input/Feature40A3FnInversion.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetFnInversion = 0;
constexpr int kSetFnInversion = 1;

// Minimum payload length for the get, the set and each report.
constexpr std::size_t kStateBytes = 4;

} // namespace

Feature40A3FnInversion::Feature40A3FnInversion(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature40A3FnInversion::GetFnInversion(std::uint8_t& s, bool& x, bool& y, std::int32_t* z) {
    // s is both input and output: its value is sent as the parameter and replaced by byte 0 of the
    // reply.
    const auto p = kit::request(
        *this, {.function = kGetFnInversion, .params = {s}, .min_length = kStateBytes});
    if (!p) {
        return false;
    }
    s = payload::u8(*p, 0);
    x = payload::u8(*p, 1) != 0;
    y = payload::u8(*p, 2) != 0;
    kit::output(z, payload::u8(*p, 3));
    return true;
}

// Sends both bytes in order and still requires a four-byte reply.
bool Feature40A3FnInversion::SetFnInversion(std::uint8_t first, std::uint8_t second) {
    return kit::request(
               *this,
               {.function = kSetFnInversion, .params = {first, second}, .min_length = kStateBytes})
        .has_value();
}

void Feature40A3FnInversion::onFeatureReport(unsigned /*event_index*/,
                                             const std::vector<Byte>& payload) {
    // Every event of this feature is an Fn-lock change.
    if (payload.size() < kStateBytes) {
        set_last_error_code(ErrorCode::CommandResponseTooShort);
        return;
    }
    kit::publish(*this, &Report::onFLockChange, "Feature40A3FnInversion::Report::onFLockChange",
                 static_cast<std::int16_t>(payload::u8(payload, 0)), payload::u8(payload, 1) != 0,
                 payload::u8(payload, 2) != 0, static_cast<std::int32_t>(payload::u8(payload, 3)));
}

} // namespace portix
