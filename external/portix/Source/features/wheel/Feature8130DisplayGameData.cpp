/*
 * Drives a wheel display that shows game data in one of ten layouts, A to J. On first use,
 * load_locked asks how many layout descriptors the wheel has and fetches each six-byte descriptor.
 * For each type it keeps the layout id and its text lengths, skipping types past J and layouts too
 * long for one request. Support queries answer from this table. set_layout builds a request of id,
 * levels and zero-padded texts in the order the Shape table gives and sends it as function 3.
 */
#include "features/wheel/Feature8130DisplayGameData.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers passed to kit::request.
constexpr int kDescriptorCount = 0;
constexpr int kDescriptor = 1;
constexpr int kSetIdle = 2;
constexpr int kSetLayout = 3;

// Descriptor type codes; shape_of and layouts_ index by type minus one, so type 1 uses slot 0 and
// type 10 slot 9.
constexpr int kTypeA = 1;
constexpr int kTypeB = 2;
constexpr int kTypeC = 3;
constexpr int kTypeD = 4;
constexpr int kTypeE = 5;
constexpr int kTypeF = 6;
constexpr int kTypeG = 7;
constexpr int kTypeH = 8;
constexpr int kTypeI = 9;
constexpr int kTypeJ = 10;

// Descriptor byte 0 is the layout id, byte 1 the type, and bytes 2 to 5 hold text lengths as
// length_byte picks them.
constexpr std::size_t kDescriptorLength = 6;

// How a layout's request is laid out after its id: its levels, then its texts.
// length_byte[k] is the descriptor byte that sizes record text k; wire[j] is
// the record text that goes j-th on the wire.
struct Shape {
    std::size_t levels;
    std::size_t texts;
    std::array<std::uint8_t, 4> length_byte;
    std::array<std::uint8_t, 4> wire;
};

// Entries are in type order. For I, record texts 0 to 3 take their lengths from bytes 3, 2, 5 and
// 4, and go on the wire as text 1, 0, 3, 2.
constexpr std::array<Shape, 10> kShapes = {{
    {0, 0, {}, {}},                     // A
    {0, 0, {}, {}},                     // B
    {1, 0, {}, {}},                     // C
    {2, 1, {2}, {0}},                   // D
    {2, 2, {3, 2}, {0, 1}},             // E: the first text's length sits in byte 3
    {0, 2, {2, 3}, {0, 1}},             // F
    {0, 2, {2, 3}, {0, 1}},             // G
    {0, 2, {3, 2}, {1, 0}},             // H: the second text goes first
    {0, 4, {3, 2, 5, 4}, {1, 0, 3, 2}}, // I: pairs swapped on the wire
    {0, 4, {3, 2, 5, 4}, {1, 0, 3, 2}}, // J
}};

// Precondition: type is 1 to 10; nothing here checks the range.
const Shape& shape_of(int type) {
    return kShapes[static_cast<std::size_t>(type - 1)];
}

// One id byte, then the levels, then every text field; for E with lengths 5 and 7 this gives 1 + 2
// + 5 + 7 = 15, within the 16-byte limit.
std::size_t payload_length(const Shape& shape, const std::array<std::uint8_t, 4>& lengths) {
    std::size_t total = 1 + shape.levels;
    for (std::size_t k = 0; k < shape.texts; ++k) {
        total += lengths[k];
    }
    return total;
}

} // namespace

Feature8130DisplayGameData::Feature8130DisplayGameData(int feature_id, int feature_index,
                                                       std::weak_ptr<IDevice> device,
                                                       int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

void Feature8130DisplayGameData::load_locked() {
    // Read at most once, whether the reading succeeds or not.
    if (loaded_) {
        return;
    }
    loaded_ = true;
    // The count request carries one zero parameter and may be answered from the cache.
    const auto count = kit::request(
        *this, {.function = kDescriptorCount, .params = {0x00}, .cache_mode = kit::kCacheable});
    if (!count || count->empty()) {
        return;
    }
    const std::uint8_t n = payload::u8(*count, 0);
    for (std::uint8_t i = 0; i < n; ++i) {
        const auto answer = kit::request(*this, {.function = kDescriptor, .params = {i}});
        // A failed read ends loading; since loaded_ is already set, the layouts found so far stay
        // and the rest are never retried.
        if (!answer) {
            return;
        }
        const auto d = payload::slice(*answer, 0, kDescriptorLength);
        const int type = d[1];
        // Type 0 ends the list early, before n descriptors are read.
        if (type == 0) {
            return;
        }
        // Unknown types are skipped, but the loop goes on to the next descriptor.
        if (type > kTypeJ) {
            continue;
        }
        const Shape& shape = shape_of(type);
        Layout entry;
        entry.id = d[0];
        for (std::size_t k = 0; k < shape.texts; ++k) {
            entry.lengths[k] = d[shape.length_byte[k]];
        }
        // A layout whose fields do not fit one request could never be set.
        if (payload_length(shape, entry.lengths) > kMaxLayoutPayload) {
            continue;
        }
        // A later descriptor of the same type replaces an earlier one.
        layouts_[static_cast<std::size_t>(type - 1)] = entry;
    }
}

std::optional<Feature8130DisplayGameData::Layout> Feature8130DisplayGameData::layout(int type) {
    std::lock_guard<std::mutex> lock(layouts_mutex_);
    load_locked();
    // Empty when the wheel did not announce this type or its fields did not fit.
    return layouts_[static_cast<std::size_t>(type - 1)];
}

template <std::size_t N>
bool Feature8130DisplayGameData::supported(int type, std::array<unsigned, N>* lengths) {
    const auto entry = layout(type);
    if (!entry) {
        return false;
    }
    if (lengths != nullptr) {
        for (std::size_t k = 0; k < N; ++k) {
            (*lengths)[k] = entry->lengths[k];
        }
    }
    return true;
}

bool Feature8130DisplayGameData::set_layout(int type, std::array<std::uint8_t, 2> levels,
                                            const Texts& texts) {
    const auto entry = layout(type);
    if (!entry) {
        return false;
    }
    const Shape& shape = shape_of(type);
    // The buffer starts zero-filled, so a short text is padded: with length 5, "HI" goes out as H,
    // I, 0, 0, 0, and a longer text is cut to its first 5 bytes.
    std::vector<Byte> params(payload_length(shape, entry->lengths), Byte{0});
    params[0] = entry->id;
    std::size_t at = 1;
    for (std::size_t l = 0; l < shape.levels; ++l) {
        // Levels beyond shape.levels are ignored, so C sends only its first level.
        params[at++] = levels[l];
    }
    for (std::size_t j = 0; j < shape.texts; ++j) {
        const std::size_t k = shape.wire[j];
        // Each text the shape uses must be non-null; callers pass exactly as many pointers as the
        // shape has texts.
        const std::string& text = *texts[k];
        const std::size_t length = entry->lengths[k];
        std::copy_n(text.begin(), std::min(length, text.size()),
                    params.begin() + static_cast<std::ptrdiff_t>(at));
        at += length;
    }
    // Success only means a reply arrived.
    return kit::request(*this, {.function = kSetLayout, .params = std::move(params)}).has_value();
}

bool Feature8130DisplayGameData::SetIdle() {
    return kit::request(*this, {.function = kSetIdle}).has_value();
}

bool Feature8130DisplayGameData::IsLayoutASupported() {
    return layout(kTypeA).has_value();
}
bool Feature8130DisplayGameData::IsLayoutBSupported() {
    return layout(kTypeB).has_value();
}
bool Feature8130DisplayGameData::IsLayoutCSupported() {
    return layout(kTypeC).has_value();
}

bool Feature8130DisplayGameData::IsLayoutDSupported(OneLength* lengths) {
    return supported(kTypeD, lengths);
}
bool Feature8130DisplayGameData::IsLayoutESupported(TwoLengths* lengths) {
    return supported(kTypeE, lengths);
}
bool Feature8130DisplayGameData::IsLayoutFSupported(TwoLengths* lengths) {
    return supported(kTypeF, lengths);
}
bool Feature8130DisplayGameData::IsLayoutGSupported(TwoLengths* lengths) {
    return supported(kTypeG, lengths);
}
bool Feature8130DisplayGameData::IsLayoutHSupported(TwoLengths* lengths) {
    return supported(kTypeH, lengths);
}
bool Feature8130DisplayGameData::IsLayoutISupported(FourLengths* lengths) {
    return supported(kTypeI, lengths);
}
bool Feature8130DisplayGameData::IsLayoutJSupported(FourLengths* lengths) {
    return supported(kTypeJ, lengths);
}

bool Feature8130DisplayGameData::SetLayoutA() {
    // A and B have no levels or texts, so the request is the layout id alone.
    return set_layout(kTypeA, {}, {});
}
bool Feature8130DisplayGameData::SetLayoutB() {
    return set_layout(kTypeB, {}, {});
}
bool Feature8130DisplayGameData::SetLayoutC(std::uint8_t level) {
    // The second level is unused because shape C has one level.
    return set_layout(kTypeC, {level, 0}, {});
}
bool Feature8130DisplayGameData::SetLayoutD(const LayoutDContent& c) {
    return set_layout(kTypeD, {c.level1, c.level2}, {&c.text});
}
bool Feature8130DisplayGameData::SetLayoutE(const LayoutEContent& c) {
    return set_layout(kTypeE, {c.level1, c.level2}, {&c.text1, &c.text2});
}
bool Feature8130DisplayGameData::SetLayoutF(const LayoutFContent& c) {
    return set_layout(kTypeF, {}, {&c.text1, &c.text2});
}
bool Feature8130DisplayGameData::SetLayoutG(const LayoutGContent& c) {
    return set_layout(kTypeG, {}, {&c.text1, &c.text2});
}
bool Feature8130DisplayGameData::SetLayoutH(const LayoutHContent& c) {
    return set_layout(kTypeH, {}, {&c.text1, &c.text2});
}
bool Feature8130DisplayGameData::SetLayoutI(const LayoutIContent& c) {
    return set_layout(kTypeI, {}, {&c.text1, &c.text2, &c.text3, &c.text4});
}
bool Feature8130DisplayGameData::SetLayoutJ(const LayoutJContent& c) {
    return set_layout(kTypeJ, {}, {&c.text1, &c.text2, &c.text3, &c.text4});
}

} // namespace portix
