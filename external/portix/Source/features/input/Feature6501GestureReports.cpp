// How 0x6501 gesture reports and the echoes of other programs' writes become
// GestureReport events. The layouts come from the gesture table, as far as it
// has been read when the report arrives.

#include "features/input/Feature6501Gestures.hpp"

#include <algorithm>

#include "features/framework/FeatureKit.hpp"
#include "features/input/GestureBitReader.hpp"

namespace portix {

namespace {

// Function numbers whose echoes are decoded; echoes of other functions are ignored.
constexpr unsigned kSetEnabledFunction = 2;
constexpr unsigned kSetDivertedFunction = 4;
constexpr unsigned kSetParamFunction = 8;
// Parameter index that ends a parameter echo.
constexpr Byte kParamsEnd = 0xFF;
// Event type that, for finger reports, carries start values without a count.
constexpr unsigned kFingerStart = 1;

using GestureReport = IIFeature6501Gestures::GestureReport;

// Width of report field k: the last width repeats; no widths at all make
// every field variable length.
unsigned field_width(const std::vector<Byte>& widths, std::size_t k) {
    // For example, widths {4, 8}: field 0 is 4 bits, and fields 1 and beyond are 8.
    if (widths.empty()) {
        return 0;
    }
    return k < widths.size() ? widths[k] : widths.back();
}

} // namespace

// Each record is a header byte, with the event type in its high nibble and the length in its low
// nibble, followed by that many bytes. So 0x13 a b c 0x22 d e holds a type 1 record of 3 bytes and
// a type 2 record of 2. A zero header, a zero length or a truncated record ends the report.
void Feature6501Gestures::onFeatureReport(unsigned, const std::vector<Byte>& payload) {
    std::size_t p = 0;
    while (p < payload.size()) {
        const Byte header = payload[p];
        const std::size_t length = header & 0x0Fu;
        // p is below size here, so size - p - 1 cannot wrap.
        if (header == 0 || length == 0 || payload.size() - p - 1 < length) {
            return;
        }
        const auto begin = payload.begin() + static_cast<std::ptrdiff_t>(p + 1);
        decode_record(header >> 4,
                      std::vector<Byte>(begin, begin + static_cast<std::ptrdiff_t>(length)));
        // Records follow one another without gaps.
        p += 1 + length;
    }
}

void Feature6501Gestures::decode_record(unsigned event_type, const std::vector<Byte>& data) {
    GestureBitReader bits(data);
    unsigned g = 0;
    GestureId id{};
    std::uint32_t report_type = 0;
    std::vector<Byte> widths;
    bool has_count = false;
    {
        // The layout is copied out: the events are published without the
        // lock, so a subscriber may call back into the feature.
        std::lock_guard lock(table_mutex_);
        // Reports are dropped until the index width has been read.
        if (!indexWidthRead_) {
            return;
        }
        // The leading field selects the gesture: indexWidth_ bits are read and mapped through
        // divert_map into the gesture table. A selector or mapped index out of range drops the
        // record.
        const auto selector = static_cast<std::uint32_t>(bits.read(indexWidth_, true));
        const auto& divert_map = table_.divert_map();
        if (selector >= divert_map.size() || divert_map[selector] >= table_.gestures().size()) {
            return;
        }
        g = divert_map[selector];
        const auto& info = table_.gestures()[g];
        id = static_cast<GestureId>(info.id);
        report_type = info.reportType;
        widths = info.fieldWidths;
        has_count = info.countField != 0;
    }
    const auto type = static_cast<EventType>(event_type);
    auto W = [&widths](std::size_t k) { return field_width(widths, k); };
    // Gestures with a count field read it using field 0's width; others count as 1.
    auto count = [&] { return has_count ? bits.read(W(0), false) : 1; };

    switch (report_type) {
    case 2: {
        const int x = bits.read(W(0), false);
        const int y = bits.read(W(1), false);
        kit::publish(*this, &GestureReport::OnGestureTriggerXY,
                     "Feature6501Gestures::GestureReport::OnGestureTriggerXY", g, id, type, x, y);
        return;
    }
    case 3: {
        // Start records carry four values and no count. Progress records read the count first,
        // then four values whose widths are still taken from fields 0 to 3.
        if (event_type == kFingerStart) {
            const int a0 = bits.read(W(0), true);
            const int a1 = bits.read(W(1), true);
            const int a2 = bits.read(W(2), true);
            const int a3 = bits.read(W(3), true);
            kit::publish(*this, &GestureReport::OnGestureFingerStart,
                         "Feature6501Gestures::GestureReport::OnGestureFingerStart", g, id, type,
                         a0, a1, a2, a3);
            return;
        }
        const int n = count();
        const int a0 = bits.read(W(0), true);
        const int a1 = bits.read(W(1), true);
        const int a2 = bits.read(W(2), true);
        const int a3 = bits.read(W(3), true);
        kit::publish(*this, &GestureReport::OnGestureFingerProgress,
                     "Feature6501Gestures::GestureReport::OnGestureFingerProgress", g, id, type, n,
                     a0, a1, a2, a3);
        return;
    }
    case 4:
    case 5:
    case 6: {
        const int n = count();
        // With a count, the two values are fields 1 and 2, otherwise fields 0 and 1. The second
        // lands in the slot for the report type: type 5 gives {0, second, 0}.
        const std::size_t k = has_count ? 1 : 0;
        const int first = bits.read(W(k), true);
        const int second = bits.read(W(k + 1), true);
        int values[3] = {0, 0, 0};
        values[report_type - 4] = second;
        kit::publish(*this, &GestureReport::OnGestureDxDy,
                     "Feature6501Gestures::GestureReport::OnGestureDxDy", g, id, type, n, first,
                     values[0], values[1], values[2]);
        return;
    }
    default:
        // Unknown report types publish the raw record bytes.
        kit::publish(*this, &GestureReport::OnGestureUnknown,
                     "Feature6501Gestures::GestureReport::OnGestureUnknown", g, id, type, data);
        return;
    }
}

void Feature6501Gestures::onUnexpectedResponse(unsigned function, unsigned software_id,
                                               const std::vector<Byte>& payload) {
    if (function == kSetEnabledFunction || function == kSetDivertedFunction) {
        decode_bitmap_echo(function, software_id, payload);
    } else if (function == kSetParamFunction) {
        decode_param_echo(software_id, payload);
    }
}

void Feature6501Gestures::decode_bitmap_echo(unsigned function, unsigned software_id,
                                             const std::vector<Byte>& payload) {
    if (payload.size() < 2) {
        return;
    }
    // Function 2 maps bits through the enable map and function 4 through the divert map; the map
    // is copied so publishing happens without the lock.
    const bool enable = function == kSetEnabledFunction;
    std::vector<std::uint32_t> map;
    {
        std::lock_guard lock(table_mutex_);
        map = enable ? table_.enable_map() : table_.divert_map();
    }
    // Echo layout: the first byte index, a pair count, then a mask byte and a value byte per pair.
    // The count is clamped to the pairs present. Payload 1 1 0x05 0x04 checks positions 8 and 10,
    // if the map is that long: 8 is published as cleared, 10 as set.
    const std::size_t first_byte = payload[0];
    const std::size_t pairs = std::min<std::size_t>(payload[1], (payload.size() - 2) / 2);
    for (std::size_t j = 0; j < pairs; ++j) {
        const Byte mask = payload[2 + 2 * j];
        const Byte value = payload[3 + 2 * j];
        for (unsigned i = 0; i < 8; ++i) {
            const std::size_t position = (first_byte + j) * 8 + i;
            // Bits outside the mask and positions past the map publish nothing.
            if ((mask & (1u << i)) == 0 || position >= map.size()) {
                continue;
            }
            // The published gesture is the map entry, not the bit position.
            const unsigned g = map[position];
            const bool set = (value & (1u << i)) != 0;
            if (enable) {
                kit::publish(*this, &GestureReport::OnGestureEnabled,
                             "Feature6501Gestures::GestureReport::OnGestureEnabled", software_id, g,
                             set);
            } else {
                kit::publish(*this, &GestureReport::OnGestureDiverted,
                             "Feature6501Gestures::GestureReport::OnGestureDiverted", software_id,
                             g, set);
            }
        }
    }
}

void Feature6501Gestures::decode_param_echo(unsigned software_id,
                                            const std::vector<Byte>& payload) {
    // Echo layout: a parameter index, then as many value bytes as param_sizes gives for it,
    // repeated. With sizes {2, 1}, payload 0 a b 1 c 0xFF publishes parameter 0 as a b and
    // parameter 1 as c, then stops.
    std::vector<std::uint32_t> sizes;
    {
        std::lock_guard lock(table_mutex_);
        sizes = table_.param_sizes();
    }
    std::size_t p = 0;
    while (p < payload.size()) {
        const Byte index = payload[p];
        // An unknown index or a value cut short ends decoding, just as the 0xFF end marker does.
        if (index == kParamsEnd || index >= sizes.size() || payload.size() - p - 1 < sizes[index]) {
            return;
        }
        const auto begin = payload.begin() + static_cast<std::ptrdiff_t>(p + 1);
        std::vector<Byte> value(begin, begin + static_cast<std::ptrdiff_t>(sizes[index]));
        kit::publish(*this, &GestureReport::OnParamChange,
                     "Feature6501Gestures::GestureReport::OnParamChange", software_id,
                     static_cast<unsigned>(index), std::move(value));
        p += 1 + sizes[index];
    }
}

} // namespace portix
