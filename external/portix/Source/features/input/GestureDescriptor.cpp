/*
 * Turns descriptor codes into the gesture table. run_chunk splits an answer into big-endian 16-bit
 * codes, and execute dispatches each one on its top nibble. Entries collect in a gesture under
 * construction (current_) until a defining code finishes it. Template codes move that collection
 * into the base template or a stacked template instead, and define_gesture puts the entries of all
 * templates in front of each new gesture's own. Parameter and spec codes number their values
 * across the whole descriptor in order of appearance.
 */
#include "features/input/GestureDescriptor.hpp"

#include <utility>

namespace portix {

namespace {

// An answer carries up to eight codes of two bytes each.
constexpr std::size_t kMaxCodesPerChunk = 8;
constexpr Byte kEndOfDescriptor = 0x01;

// An inclusive range of gesture ids and the report type its gestures get.
struct TypeRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t type;
};

// Gesture ids whose reports have a layout of their own; every other id's
// reports are handed out raw (type 7).
constexpr TypeRange kReportTypes[] = {
    {1, 1, 2},   {4, 4, 2},   {10, 10, 2}, {20, 20, 4}, {30, 32, 4},       {40, 44, 4},
    {46, 46, 4}, {50, 54, 4}, {60, 63, 4}, {70, 73, 4}, {10082, 10082, 4}, {10195, 10196, 4},
    {80, 80, 5}, {83, 83, 5}, {87, 87, 6}, {90, 99, 3},
};

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

GestureDescriptor::GestureDescriptor() : templates_(1) {}

// Returns the type of the first range that holds id: 31 gives 4, 95 gives 3, and an id in no range
// gives 7.
std::uint32_t GestureDescriptor::report_type(std::uint32_t id) {
    for (const auto& range : kReportTypes) {
        if (id >= range.first && id <= range.last) {
            return range.type;
        }
    }
    return 7;
}

// Starts a fresh default gesture when none is under construction.
IIFeature6501Gestures::GestureInfo& GestureDescriptor::current() {
    if (!current_) {
        current_.emplace();
    }
    return *current_;
}

GestureDescriptor::Chunk GestureDescriptor::run_chunk(const std::vector<Byte>& answer) {
    for (std::size_t i = 0; i < kMaxCodesPerChunk && 2 * i < answer.size(); ++i) {
        const std::size_t at = 2 * i;
        // A leading 0x00 ends the codes of this answer.
        if (answer[at] == 0x00) {
            break;
        }
        current();
        if (answer[at] == kEndOfDescriptor) {
            complete_ = true;
            templates_.clear();
            return Chunk::Complete;
        }
        // The code's first byte is the answer's last byte, so the code is cut off.
        if (at + 1 >= answer.size()) {
            return Chunk::Invalid;
        }
        const auto code = static_cast<std::uint16_t>((answer[at] << 8) | answer[at + 1]);
        codes_.push_back(code);
        execute(code);
    }
    return Chunk::Read;
}

void GestureDescriptor::execute(std::uint16_t code) {
    auto& g = current();
    // Bits 8 to 11 give the byte size of parameter and spec values. Top nibbles 1, 5 and 8 to F
    // reach the default branch and define a gesture.
    const std::uint32_t low = code & 0xFFu;
    const std::uint32_t size = (code >> 8) & 0x0Fu;
    switch (code >> 12) {
    case 0x0: {
        // A 0x02 code shifts a byte into the prefix, which widens the number of the next entry or
        // gesture. For example, 0x0227 followed by a gesture code with low byte 0x05 gives id
        // 0x2705. High bytes other than 2, 3 and 4 do nothing.
        const std::uint32_t high = code >> 8;
        if (high == 0x02) {
            g.prefix = (g.prefix << 8) | low;
        } else if (high == 0x03) {
            g.extra = (g.extra << 8) | low;
        } else if (high == 0x04) {
            template_code(static_cast<std::uint8_t>(low));
        }
        return;
    }
    case 0x2:
    case 0x3: {
        // Parameters are numbered across all gestures, and param_sizes_ keeps each one's size at
        // that number.
        const auto index = static_cast<std::uint32_t>(param_sizes_.size());
        param_sizes_.push_back(size);
        g.params.push_back({(g.prefix << 8) | low, size, index, (code >> 12) == 0x3});
        g.prefix = 0;
        return;
    }
    case 0x4: {
        const auto index = static_cast<std::uint32_t>(spec_sizes_.size());
        spec_sizes_.push_back(size);
        g.specs.push_back({(g.prefix << 8) | low, size, index});
        g.prefix = 0;
        return;
    }
    case 0x6:
    case 0x7: {
        // The two code kinds set opposite values in the first two fields; the third field joins
        // the prefix with the code's low 12 bits.
        const bool seven = (code >> 12) == 0x7;
        g.extras.push_back({static_cast<std::uint8_t>(seven ? 1 : 0),
                            static_cast<std::uint8_t>(seven ? 0 : 1),
                            (g.prefix << 12) | (code & 0x0FFFu)});
        g.prefix = 0;
        return;
    }
    default:
        define_gesture(code);
        return;
    }
}

// Template codes take effect only until the descriptor is complete, which empties templates_. In
// every case the entries collected for the current gesture are dropped afterwards, and a pop never
// removes the base template.
void GestureDescriptor::template_code(std::uint8_t low) {
    auto& g = *current_;
    if (!templates_.empty()) {
        auto& base = templates_.front();
        if (low == 0x00) {
            append(base.specs, g.specs);
            append(base.params, g.params);
            append(base.extras, g.extras);
        } else if (low == 0x01) {
            base.specs.clear();
            base.params.clear();
            base.extras.clear();
        } else if (low == 0x02) {
            templates_.push_back(g);
        } else if (low == 0x03 && templates_.size() > 1) {
            templates_.pop_back();
        }
    }
    current_.reset();
}

// Enable and divert bits count only gestures with that capability. If the first gesture can
// enable, the second cannot and the third can, the third gets enableBit 1.
void GestureDescriptor::define_gesture(std::uint16_t code) {
    auto g = std::move(*current_);
    current_.reset();
    g.id = (g.prefix << 8) | (code & 0xFFu);
    g.prefix = 0;
    g.canEnable = (code & 0x0100) != 0;
    g.canDivert = (code & 0x0200) != 0;
    g.option10 = (code & 0x0400) != 0;
    g.option11 = (code & 0x0800) != 0;
    g.option12 = (code & 0x1000) != 0;
    g.option13 = (code & 0x2000) != 0;
    const auto index = static_cast<std::uint32_t>(gestures_.size());
    if (g.canEnable) {
        g.enableBit = static_cast<std::uint32_t>(enable_map_.size());
        enable_map_.push_back(index);
    }
    if (g.canDivert) {
        g.divertBit = static_cast<std::uint32_t>(divert_map_.size());
        divert_map_.push_back(index);
    }
    g.reportType = report_type(g.id);

    // The stored record lists template entries first, the base template before stacked ones, then
    // the gesture's own entries.
    GestureInfo merged = g;
    merged.specs.clear();
    merged.params.clear();
    merged.extras.clear();
    for (const auto& t : templates_) {
        append(merged.specs, t.specs);
        append(merged.params, t.params);
        append(merged.extras, t.extras);
    }
    append(merged.specs, g.specs);
    append(merged.params, g.params);
    append(merged.extras, g.extras);
    gestures_.push_back(std::move(merged));
}

} // namespace portix
