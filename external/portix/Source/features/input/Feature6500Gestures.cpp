/*
 * Implements a gesture feature: blocking requests query the gesture count, entries, states and
 * data, and reports are decoded into gesture events. A report is a chain of records, each holding
 * a 16-bit id, a phase nibble and up to 15 value bytes. decode walks the chain and decode_record
 * publishes one event per known id. Swipe direction, zoom and rotation keep state across records,
 * so the phases of one gesture must arrive in order.
 */
#include "features/input/Feature6500Gestures.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Record header: the big-endian gesture id in two bytes, then a byte with the phase in its high
// nibble and the value length in its low nibble.
constexpr std::size_t kRecordHeader = 3;
// No record is started at or past offset 16.
constexpr std::size_t kChainLimit = 16;
// Phase values: 1 starts a gesture, 2 continues it, and 3 carries no values, so scroll and swipe
// publish zeros for it.
constexpr std::uint8_t kStart = 1;
constexpr std::uint8_t kContinue = 2;
constexpr std::uint8_t kNoValues = 3;

using GestureId = IIFeature6500Gestures::Report::GestureId;
using EventType = IIFeature6500Gestures::Report::EventType;
using Direction = IIFeature6500Gestures::Report::Direction;
using Report = IIFeature6500Gestures::Report;

std::int32_t s16(const std::vector<Byte>& d, std::size_t at) {
    // Reinterprets two bytes as signed: 0xFFFE gives -2.
    return static_cast<std::int16_t>(payload::be16(d, at));
}

// Running sums wrap instead of overflowing, however long a gesture lasts.
std::int32_t add(std::int32_t sum, std::int32_t delta) {
    // For example 0x7FFFFFFF plus 1 becomes -2147483648.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                     static_cast<std::uint32_t>(delta));
}

bool fail(ErrorCode code) {
    set_last_error_code(code);
    return false;
}

} // namespace

Feature6500Gestures::Feature6500Gestures(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature6500Gestures::GetCount(int* count) {
    if (count == nullptr) {
        return fail(ErrorCode::Vxp20InvalidArgument);
    }
    // Count and entries are requested with kCacheable, unlike state and data.
    const auto p =
        kit::request(*this, {.function = 0, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    *count = (*p)[0];
    return true;
}

bool Feature6500Gestures::GetGestureAt(int index, int* first, int* second, int* third) {
    if (first == nullptr || second == nullptr || third == nullptr) {
        return fail(ErrorCode::Vxp20InvalidArgument);
    }
    // The index is sent as one byte, so only its low eight bits reach the device.
    const auto p = kit::request(*this, {.function = 1,
                                        .params = {static_cast<Byte>(index)},
                                        .cache_mode = kit::kCacheable,
                                        .min_length = 5});
    if (!p) {
        return false;
    }
    *first = s16(*p, 0);
    *second = s16(*p, 2);
    *third = (*p)[4];
    return true;
}

bool Feature6500Gestures::GetGestureState(int id, std::uint16_t* state) {
    // The id goes out big-endian in two bytes; the state is reply byte 2, and bytes 0 and 1 are
    // skipped.
    const auto p =
        kit::request(*this, {.function = 2,
                             .params = {static_cast<Byte>(id >> 8), static_cast<Byte>(id)},
                             .min_length = 3});
    if (!p) {
        return false;
    }
    kit::output(state, (*p)[2]);
    return true;
}

bool Feature6500Gestures::SetGestureState(int id, int value) {
    // value is truncated to one byte.
    return kit::request(*this, {.function = 3,
                                .params = {static_cast<Byte>(id >> 8), static_cast<Byte>(id),
                                           static_cast<Byte>(value)}})
        .has_value();
}

bool Feature6500Gestures::GetGestureData(int id, int key, Byte* buffer, std::size_t size) {
    if (buffer == nullptr) {
        return fail(ErrorCode::Vxp20InvalidArgument);
    }
    // The key follows the id, both big-endian. The data starts after the first four reply bytes,
    // and min_length 4 keeps p->size() - 4 from wrapping.
    const auto p =
        kit::request(*this, {.function = 4,
                             .params = {static_cast<Byte>(id >> 8), static_cast<Byte>(id),
                                        static_cast<Byte>(key >> 8), static_cast<Byte>(key)},
                             .min_length = 4});
    if (!p) {
        return false;
    }
    // Never past the size the caller gave, whatever the device sends.
    const std::size_t count = std::min(p->size() - 4, size);
    std::copy_n(p->begin() + 4, count, buffer);
    return true;
}

// Succeeds without contacting the device.
bool Feature6500Gestures::Reserved5() {
    return true;
}

bool Feature6500Gestures::Reserved6() {
    return true;
}

// The int is ignored and the result is true whatever the payload holds.
bool Feature6500Gestures::ProcessReport(int, const std::vector<Byte>& payload) {
    decode(payload);
    return true;
}

void Feature6500Gestures::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    decode(payload);
}

void Feature6500Gestures::decode(const std::vector<Byte>& payload) {
    if (payload.size() < 4) {
        return;
    }
    std::size_t a = 0;
    for (;;) {
        // A truncated header or value ends decoding; records already decoded stay published.
        if (!payload::has(payload, a, kRecordHeader)) {
            return;
        }
        const std::size_t length = payload[a + 2] & 0x0Fu;
        if (!payload::has(payload, a + kRecordHeader, length)) {
            return;
        }
        const auto begin = payload.begin() + static_cast<std::ptrdiff_t>(a + kRecordHeader);
        decode_record(payload::be16(payload, a), static_cast<std::uint8_t>(payload[a + 2] >> 4),
                      std::vector<Byte>(begin, begin + static_cast<std::ptrdiff_t>(length)));
        a += kRecordHeader + length;
        // A payload shorter than the chain limit ends where it ends.
        if (a >= kChainLimit || a >= payload.size() || payload[a] == 0) {
            return;
        }
        // Printed to stdout each time another record follows.
        std::fputs("additional uncompressed packet coming up!\n", stdout);
    }
}

void Feature6500Gestures::decode_record(std::uint16_t id, std::uint8_t phase,
                                        const std::vector<Byte>& d) {
    const auto gesture = static_cast<GestureId>(id);
    const auto type = static_cast<EventType>(phase);
    // Dispatch is on the raw id; ids not listed produce no event.
    switch (id) {
    case 0x7101:
        kit::publish(*this, &Report::OnGestureTapEvent,
                     "Feature6500Gestures::Report::OnGestureTapEvent", gesture, type);
        return;
    case 0x7801:
    case 0x7802: {
        const bool values = phase != kNoValues;
        kit::publish(*this, &Report::OnGestureScrollEvent,
                     "Feature6500Gestures::Report::OnGestureScrollEvent", gesture, type,
                     values ? s16(d, 0) : 0, values ? s16(d, 2) : 0,
                     values ? static_cast<int>(payload::u8(d, 4)) : 0);
        return;
    }
    case 0x7902:
    case 0x7903:
    case 0x7904:
    case 0x7A41: {
        const bool values = phase != kNoValues;
        const int x = values ? s16(d, 0) : 0;
        const int y = values ? s16(d, 2) : 0;
        const int z = values ? static_cast<int>(payload::u8(d, 4)) : 0;
        if (phase == kStart) {
            // The direction comes from the dominant axis at the start phase, with ties going
            // horizontal: x = -5, y = 3 gives Left. Later phases reuse it.
            if (std::abs(x) >= std::abs(y)) {
                swipeDirection_ = x < 0 ? Report::Left : Report::Right;
            } else {
                swipeDirection_ = y < 0 ? Report::Down : Report::Up;
            }
            static const char* const kLines[] = {
                "", "=> starting an up swipe\n", "=> starting a down swipe\n",
                "=> starting a left swipe\n", "=> starting a right swipe\n"};
            // The table is indexed by the direction's numeric value.
            std::fputs(kLines[swipeDirection_], stdout);
        }
        kit::publish(*this, &Report::OnGestureSwipeEvent,
                     "Feature6500Gestures::Report::OnGestureSwipeEvent", gesture, type, x, y, z,
                     swipeDirection_);
        return;
    }
    case 0x7B02:
        if (phase == kStart) {
            // Start sets both the initial and the running value, continue adds the delta, and
            // other phases publish the sums unchanged. Start 10, continue +3, continue -1 leaves
            // 10 and 12.
            zoomStart_ = zoomValue_ = s16(d, 0);
        } else if (phase == kContinue) {
            zoomValue_ = add(zoomValue_, s16(d, 0));
        }
        // Zoom and rotation pass 0 in the two slots before their sums.
        kit::publish(*this, &Report::OnGestureZoomEvent,
                     "Feature6500Gestures::Report::OnGestureZoomEvent", gesture, type, 0, 0,
                     zoomStart_, zoomValue_);
        return;
    case 0x7C02:
        if (phase == kStart) {
            // Same running-sum scheme as zoom, kept in separate fields.
            rotateStart_ = rotateValue_ = s16(d, 0);
        } else if (phase == kContinue) {
            rotateValue_ = add(rotateValue_, s16(d, 0));
        }
        kit::publish(*this, &Report::OnGestureRotateEvent,
                     "Feature6500Gestures::Report::OnGestureRotateEvent", gesture, type, 0, 0,
                     rotateStart_, rotateValue_);
        return;
    default:
        return;
    }
}

} // namespace portix
