/*
 * Wraps one device feature's three functions: reading the mode and a flag, setting the mode, and
 * fetching four 32-bit values. Each call goes through kit::request with a function number and
 * returns false when no payload comes back. Responses routed to onUnexpectedResponse for the set
 * and fetch functions become onModeChanged and onDataFetched events, decoded the same way as the
 * direct calls.
 */
#include "features/input/Feature2250AnalysisMode.hpp"

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers sent in each request; onUnexpectedResponse uses the same numbers to choose
// which event to publish.
constexpr int kGetMode = 0;
constexpr int kSetMode = 1;
constexpr int kFetchData = 2;

// Room for four 4-byte values read with be32 at offsets 0, 4, 8 and 12, shared by FetchData and
// the unsolicited fetch path.
constexpr std::size_t kDataLength = 16;

} // namespace

Feature2250AnalysisMode::Feature2250AnalysisMode(int feature_id, int feature_index,
                                                 std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature2250AnalysisMode::GetMode(bool& enabled, bool* flag) {
    const auto p = kit::request(*this, {.function = kGetMode, .min_length = 1});
    if (!p) {
        return false;
    }
    // Any nonzero byte 0 counts as enabled, while only bit 0 of byte 1 feeds the optional flag, so
    // 0x03 and 0x01 both give true.
    enabled = payload::u8(*p, 0) != 0;
    kit::output(flag, (payload::u8(*p, 1) & 0x01) != 0);
    return true;
}

bool Feature2250AnalysisMode::SetMode(unsigned char mode) {
    if (!ensure_configured()) {
        return false;
    }
    return kit::request(*this, {.function = kSetMode, .params = {mode}}).has_value();
}

bool Feature2250AnalysisMode::FetchData(unsigned int& first, unsigned int& second,
                                        unsigned int& third, unsigned int& fourth) {
    const auto p = kit::request(*this, {.function = kFetchData, .min_length = kDataLength});
    if (!p) {
        return false;
    }
    first = payload::be32(*p, 0);
    second = payload::be32(*p, 4);
    third = payload::be32(*p, 8);
    fourth = payload::be32(*p, 12);
    return true;
}

void Feature2250AnalysisMode::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                   const std::vector<Byte>& payload) {
    if (function == kSetMode) {
        kit::publish(*this, &Event::onModeChanged, "Feature2250AnalysisMode:::Event::onModeChanged",
                     software_id, payload::u8(payload, 0) != 0);
    } else if (function == kFetchData) {
        if (payload.size() < kDataLength) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return;
        }
        kit::publish(*this, &Event::onDataFetched, "Feature2250AnalysisMode:::Event::onDataFetched",
                     software_id, payload::be32(payload, 0), payload::be32(payload, 4),
                     payload::be32(payload, 8), payload::be32(payload, 12));
    }
}

} // namespace portix
