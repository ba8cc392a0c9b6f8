/*
 * Decodes vendor escape blocks for a wheel. It checks a DIEFFESCAPE input against the command's
 * minimum size and payload version, reads fields at offsets that depend on the caller's pointer
 * width, and passes a typed record to that command's handler slot. Payload does every
 * bounds-checked read, and read_string rebuilds the caller's string objects as std::string. decode
 * hands command 4 to decode_display, which either answers a yes/no query into the output buffer or
 * builds a layout record. Only the LED caps, wheel aperture and display queries write output; the
 * others return their handler's result.
 */
#include "support/EscapeCommands.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace Norv::Wheel {

namespace {

// These are the values of dwCommand. Command 1 has no decoder and is refused like any unknown
// value.
constexpr std::int32_t command_rpm_leds = 0;
constexpr std::int32_t command_led_config = 2;
constexpr std::int32_t command_led_caps = 3;
constexpr std::int32_t command_display = 4;
constexpr std::int32_t command_wheel_aperture = 5;

// It is expected in the 32-bit word at input offset 4; any other value refuses the block.
constexpr std::uint32_t payload_version = 1;
// The caller's string keeps its text inline while the capacity is below this.
constexpr std::uint64_t inline_string_buffer = 16;

// Widths of the caller's pointer-sized fields and of its string objects:
// inline text or pointer at 0, then length and capacity, each pointer-sized.
struct LayoutSizes {
    std::size_t pointer;
    std::size_t string_object;
    std::size_t string_length;
    std::size_t string_capacity;
};

// Pointer64 has 8-byte pointers and 32-byte string objects, with the length at 16 and the capacity
// at 24. Pointer32 has 4-byte pointers and 24-byte objects, with the length at 16 and the capacity
// at 20. In both layouts the first 16 bytes hold the inline text or the pointer.
constexpr LayoutSizes sizes_of(EscapeLayout layout) {
    return layout == EscapeLayout::Pointer64 ? LayoutSizes{8, 32, 16, 24}
                                             : LayoutSizes{4, 24, 16, 20};
}

// Bounds-checked reads from the caller's input buffer.
class Payload {
public:
    Payload(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(size) {}

    // The check is written as width <= size_ - offset so that a huge offset or width cannot wrap
    // the sum. Example: with size 20 and offset 12, width 8 fits and width 9 does not.
    bool contains(std::size_t offset, std::size_t width) const {
        return offset <= size_ && width <= size_ - offset;
    }

    template <typename T>
    std::optional<T> read(std::size_t offset) const {
        if (!contains(offset, sizeof(T))) {
            return std::nullopt;
        }
        T value;
        // memcpy is used instead of a cast because fields such as the double at offset 12 need not
        // be aligned for T.
        std::memcpy(&value, data_ + offset, sizeof(T));
        return value;
    }

    // A pointer-sized field of the caller, widened.
    std::optional<std::uint64_t> read_word(std::size_t offset, const LayoutSizes& sizes) const {
        // A 32-bit caller's field is zero-extended to 64 bits.
        if (sizes.pointer == sizeof(std::uint32_t)) {
            const auto word = read<std::uint32_t>(offset);
            return word ? std::optional<std::uint64_t>(*word) : std::nullopt;
        }
        return read<std::uint64_t>(offset);
    }

    const char* text_at(std::size_t offset) const {
        return reinterpret_cast<const char*>(data_ + offset);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A caller's address as a pointer of this process; empty when it cannot be
// one (a 64-bit address seen by a 32-bit build).
template <typename T>
std::optional<const T*> to_pointer(std::uint64_t address) {
    // On a 64-bit build every address passes; on a 32-bit build anything above 0xFFFFFFFF is
    // refused.
    if (address > static_cast<std::uint64_t>(UINTPTR_MAX)) {
        return std::nullopt;
    }
    return reinterpret_cast<const T*>(static_cast<std::uintptr_t>(address));
}

// Copies the caller's string object at offset, refusing one that claims more
// text than it can hold or than any display text, or that does not lie inside
// the input.
std::optional<std::string> read_string(const Payload& input, std::size_t offset,
                                       const LayoutSizes& sizes) {
    // The whole object is checked once, so the inline-text copy below cannot run past the input.
    if (!input.contains(offset, sizes.string_object)) {
        return std::nullopt;
    }
    const auto length = input.read_word(offset + sizes.string_length, sizes);
    const auto capacity = input.read_word(offset + sizes.string_capacity, sizes);
    if (!length || !capacity || *length > *capacity) {
        return std::nullopt;
    }
    // A capacity below 16 means the text sits inline in the object, so it holds at most 15
    // characters. Example with Pointer64: capacity 15 and length 5 copies 5 bytes from the
    // object's start, while capacity 20 and length 5 follows the pointer stored at the object's
    // start instead.
    if (*capacity < inline_string_buffer) {
        if (*length >= inline_string_buffer) {
            return std::nullopt;
        }
        return std::string(input.text_at(offset), static_cast<std::size_t>(*length));
    }
    const auto address = input.read_word(offset, sizes);
    // The length cap applies only to pointed-to text; inline text is already bounded by the
    // object.
    if (!address || *length > EscapeCommands::max_display_text) {
        return std::nullopt;
    }
    // An empty heap string needs no address, so a null pointer is accepted in that case.
    if (*length == 0) {
        return std::string();
    }
    const auto text = to_pointer<char>(*address);
    if (!text || *text == nullptr) {
        return std::nullopt;
    }
    return std::string(*text, static_cast<std::size_t>(*length));
}

// Offsets of the display layouts' fields: two floats from 12 where the
// record has them, then the strings back to back.
constexpr std::size_t layout_fields = 12;
constexpr std::size_t layout_strings_after_levels = 20;

// Strings are packed back to back. Example with Pointer32: string 1 of a run starting at 12 sits
// at 12 + 24 = 36.
std::size_t string_offset(std::size_t first, std::size_t index, const LayoutSizes& sizes) {
    return first + index * sizes.string_object;
}

template <std::size_t Count>
std::optional<std::array<std::string, Count>> read_strings(const Payload& input, std::size_t first,
                                                           const LayoutSizes& sizes) {
    std::array<std::string, Count> texts;
    for (std::size_t i = 0; i < Count; ++i) {
        auto text = read_string(input, string_offset(first, i, sizes), sizes);
        if (!text) {
            return std::nullopt;
        }
        texts[i] = std::move(*text);
    }
    return texts;
}

// The slot is checked before building, so a layout without a handler is refused without reading
// its strings; a failed build also returns false.
template <typename Record, typename Build>
bool call_with_record(const std::function<bool(const Record&)>& handler, Build build) {
    if (!handler) {
        return false;
    }
    const std::optional<Record> record = build();
    if (!record) {
        return false;
    }
    return handler(*record);
}

template <typename Record>
std::optional<Record> two_strings(const Payload& input, const LayoutSizes& sizes) {
    auto texts = read_strings<2>(input, layout_fields, sizes);
    if (!texts) {
        return std::nullopt;
    }
    return Record{std::move((*texts)[0]), std::move((*texts)[1])};
}

template <typename Record>
std::optional<Record> four_strings(const Payload& input, const LayoutSizes& sizes) {
    auto texts = read_strings<4>(input, layout_fields, sizes);
    if (!texts) {
        return std::nullopt;
    }
    return Record{std::move((*texts)[0]), std::move((*texts)[1]), std::move((*texts)[2]),
                  std::move((*texts)[3])};
}

// Gives the smallest input that each command's fixed fields need; unknown commands get none and
// are refused. Example: led_config reads a pointer at 12, so it needs 16 bytes from a 32-bit
// caller and 20 from a 64-bit one. Wheel aperture reads a double at 12, which needs 20.
std::optional<std::size_t> minimum_input(std::int32_t command, const LayoutSizes& sizes) {
    switch (command) {
    case command_rpm_leds:
        return 20;
    case command_led_config:
        return 12 + sizes.pointer;
    case command_led_caps:
        return 8;
    case command_display:
        return 12;
    case command_wheel_aperture:
        return 20;
    default:
        return std::nullopt;
    }
}

// Smallest output buffer of the display queries (sub-commands 2 to 12); a
// query is refused without it, except sub-command 3, which is asked anyway.
std::size_t query_output_minimum(std::uint8_t sub_command) {
    // Sub-commands 2 to 5 need 1 byte, 6 needs 4, 7 to 10 need 6, and 11 and 12 need 10. Only the
    // first byte is ever written.
    if (sub_command <= 5) {
        return 1;
    }
    if (sub_command == 6) {
        return 4;
    }
    if (sub_command <= 10) {
        return 6;
    }
    return 10;
}

// A null buffer counts as absent whatever size is given.
bool has_output(const DIEFFESCAPE& escape, std::size_t size) {
    return escape.lpvOutBuffer != nullptr && escape.cbOutBuffer >= size;
}

template <typename Slot>
void move_slot(Slot& to, Slot& from) {
    // Assigning nullptr after the move leaves the source slot surely empty, since a moved-from
    // std::function is in an unspecified state.
    to = std::move(from);
    from = nullptr;
}

} // namespace

// It starts from empty slots and moves through the assignment operator.
EscapeCommands::EscapeCommands(EscapeCommands&& other) noexcept {
    *this = std::move(other);
}

EscapeCommands& EscapeCommands::operator=(EscapeCommands&& other) noexcept {
    if (this == &other) {
        return *this;
    }
    move_slot(playLed, other.playLed);
    move_slot(setLedDirect, other.setLedDirect);
    move_slot(getLedCaps, other.getLedCaps);
    move_slot(getWheelAperture, other.getWheelAperture);
    move_slot(setWheelAperture, other.setWheelAperture);
    move_slot(displayIsSupported, other.displayIsSupported);
    move_slot(displaySetIdle, other.displaySetIdle);
    move_slot(displayIsLayoutASupported, other.displayIsLayoutASupported);
    move_slot(displayIsLayoutBSupported, other.displayIsLayoutBSupported);
    move_slot(displayIsLayoutCSupported, other.displayIsLayoutCSupported);
    move_slot(displayIsLayoutDSupported, other.displayIsLayoutDSupported);
    move_slot(displayIsLayoutESupported, other.displayIsLayoutESupported);
    move_slot(displayIsLayoutFSupported, other.displayIsLayoutFSupported);
    move_slot(displayIsLayoutGSupported, other.displayIsLayoutGSupported);
    move_slot(displayIsLayoutHSupported, other.displayIsLayoutHSupported);
    move_slot(displayIsLayoutISupported, other.displayIsLayoutISupported);
    move_slot(displayIsLayoutJSupported, other.displayIsLayoutJSupported);
    move_slot(displaySetLayoutA, other.displaySetLayoutA);
    move_slot(displaySetLayoutB, other.displaySetLayoutB);
    move_slot(displaySetLayoutC, other.displaySetLayoutC);
    move_slot(displaySetLayoutD, other.displaySetLayoutD);
    move_slot(displaySetLayoutE, other.displaySetLayoutE);
    move_slot(displaySetLayoutF, other.displaySetLayoutF);
    move_slot(displaySetLayoutG, other.displaySetLayoutG);
    move_slot(displaySetLayoutH, other.displaySetLayoutH);
    move_slot(displaySetLayoutI, other.displaySetLayoutI);
    move_slot(displaySetLayoutJ, other.displaySetLayoutJ);
    return *this;
}

bool EscapeCommands::decode(const DIEFFESCAPE* escape, EscapeLayout layout) const {
    if (escape == nullptr) {
        return false;
    }
    const LayoutSizes sizes = sizes_of(layout);
    const auto command = static_cast<std::int32_t>(escape->dwCommand);
    const auto minimum = minimum_input(command, sizes);
    // Once the size passes this check, each command's fixed-offset reads below cannot fail. That
    // is why their optionals are dereferenced directly.
    if (!minimum || escape->lpvInBuffer == nullptr || escape->cbInBuffer < *minimum) {
        return false;
    }
    const Payload input(escape->lpvInBuffer, escape->cbInBuffer);
    if (input.read<std::uint32_t>(4) != payload_version) {
        return false;
    }

    switch (command) {
    case command_rpm_leds: {
        if (!playLed) {
            return false;
        }
        // The floats at 8, 12 and 16 fill rpm, first_led_rpm and red_line_rpm, all within the
        // 20-byte minimum.
        const Rpm rpm{*input.read<float>(8), *input.read<float>(12), *input.read<float>(16)};
        return playLed(rpm);
    }
    case command_led_config: {
        if (!setLedDirect) {
            return false;
        }
        // The pointer to the LED values is at 12, the mode is byte 8, and the count is byte 9,
        // widened to size_t.
        const auto address = input.read_word(12, sizes);
        const auto values = address ? to_pointer<std::uint32_t>(*address) : std::nullopt;
        if (!values) {
            return false;
        }
        const LedConfig config{*input.read<std::uint8_t>(8), *input.read<std::uint8_t>(9), *values};
        // The handler reads count values through the pointer.
        if (config.values == nullptr && config.count > 0) {
            return false;
        }
        return setLedDirect(config);
    }
    case command_led_caps: {
        if (!getLedCaps) {
            return false;
        }
        const std::optional<LedCaps> caps = getLedCaps();
        // The caps are fetched before the output check, so the handler runs even when no 2-byte
        // buffer is there to take the answer.
        if (!caps || !has_output(*escape, 2)) {
            return false;
        }
        auto* output = static_cast<std::uint8_t*>(escape->lpvOutBuffer);
        output[0] = static_cast<std::uint8_t>(caps->led_count);
        output[1] = static_cast<std::uint8_t>(caps->led_format);
        return true;
    }
    case command_wheel_aperture: {
        // Byte 8 picks the direction. Zero sets the aperture from the double at 12; any other
        // value reads the aperture into an 8-byte output.
        if (*input.read<std::uint8_t>(8) == 0) {
            return setWheelAperture && setWheelAperture(*input.read<double>(12));
        }
        if (!getWheelAperture) {
            return false;
        }
        const std::optional<double> aperture = getWheelAperture();
        if (!aperture || !has_output(*escape, sizeof(double))) {
            return false;
        }
        std::memcpy(escape->lpvOutBuffer, &*aperture, sizeof(double));
        return true;
    }
    case command_display:
        return decode_display(*escape, layout);
    default:
        return false;
    }
}

bool EscapeCommands::decode_display(const DIEFFESCAPE& escape, EscapeLayout layout) const {
    const LayoutSizes sizes = sizes_of(layout);
    const Payload input(escape.lpvInBuffer, escape.cbInBuffer);
    // The 12-byte minimum of command 4 covers this byte.
    const std::uint8_t sub_command = *input.read<std::uint8_t>(8);

    // The table is indexed by sub_command - 2: sub-command 2 asks displayIsSupported, and 3 to 12
    // ask layouts A to J in turn.
    const std::function<bool()>* const queries[] = {
        &displayIsSupported,        &displayIsLayoutASupported, &displayIsLayoutBSupported,
        &displayIsLayoutCSupported, &displayIsLayoutDSupported, &displayIsLayoutESupported,
        &displayIsLayoutFSupported, &displayIsLayoutGSupported, &displayIsLayoutHSupported,
        &displayIsLayoutISupported, &displayIsLayoutJSupported,
    };

    if (sub_command >= 2 && sub_command <= 12) {
        const std::function<bool()>& query = *queries[sub_command - 2];
        if (!query) {
            return false;
        }
        const std::size_t output_minimum = query_output_minimum(sub_command);
        // Sub-command 3 runs its query even without an output buffer and then returns true. The
        // others are refused before their query runs.
        if (sub_command != 3 && !has_output(escape, output_minimum)) {
            return false;
        }
        const bool answer = query();
        if (has_output(escape, output_minimum)) {
            *static_cast<std::uint8_t*>(escape.lpvOutBuffer) = answer ? 1 : 0;
        }
        return true;
    }

    // Every field is read through the bounds checks, so a layout is refused
    // when the input ends before its last field (its minimum input size).
    switch (sub_command) {
    case 1:
        // Sub-commands 1, 13 and 14 carry no fields. They give false when the slot is empty or the
        // handler returns false.
        return displaySetIdle && displaySetIdle();
    case 13:
        return displaySetLayoutA && displaySetLayoutA();
    case 14:
        return displaySetLayoutB && displaySetLayoutB();
    case 15:
        return call_with_record(displaySetLayoutC, [&]() -> std::optional<LayoutC> {
            // Layout C has one float at 12, so it needs 16 bytes of input.
            const auto level = input.read<float>(layout_fields);
            if (!level) {
                return std::nullopt;
            }
            return LayoutC{*level};
        });
    case 16:
        return call_with_record(displaySetLayoutD, [&]() -> std::optional<LayoutD> {
            const auto level1 = input.read<float>(layout_fields);
            const auto level2 = input.read<float>(layout_fields + 4);
            // Layout D has floats at 12 and 16, then a string at 20; with Pointer64 the input must
            // reach 20 + 32 = 52 bytes.
            auto text = read_string(input, layout_strings_after_levels, sizes);
            if (!level1 || !level2 || !text) {
                return std::nullopt;
            }
            return LayoutD{*level1, *level2, std::move(*text)};
        });
    case 17:
        return call_with_record(displaySetLayoutE, [&]() -> std::optional<LayoutE> {
            const auto level1 = input.read<float>(layout_fields);
            const auto level2 = input.read<float>(layout_fields + 4);
            // Layout E has the same floats, followed by two strings at 20 and at 20 plus one
            // string object.
            auto texts = read_strings<2>(input, layout_strings_after_levels, sizes);
            if (!level1 || !level2 || !texts) {
                return std::nullopt;
            }
            return LayoutE{*level1, *level2, std::move((*texts)[0]), std::move((*texts)[1])};
        });
    case 18:
        // Layouts F to H have two strings from 12. Example: a 32-bit caller needs 12 + 2 × 24 = 60
        // bytes.
        return call_with_record(displaySetLayoutF,
                                [&] { return two_strings<LayoutF>(input, sizes); });
    case 19:
        return call_with_record(displaySetLayoutG,
                                [&] { return two_strings<LayoutG>(input, sizes); });
    case 20:
        return call_with_record(displaySetLayoutH,
                                [&] { return two_strings<LayoutH>(input, sizes); });
    case 21:
        return call_with_record(displaySetLayoutI,
                                [&] { return four_strings<LayoutI>(input, sizes); });
    case 22:
        return call_with_record(displaySetLayoutJ,
                                [&] { return four_strings<LayoutJ>(input, sizes); });
    default:
        return false;
    }
}

} // namespace Norv::Wheel
