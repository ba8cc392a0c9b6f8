/*
 * Exercises command 4, whose byte 8 picks a display sub-command: queries that write one output
 * byte, set commands with no record, and layout records C to J read from the input. Tests build
 * the input with display_payload and Payload's string helpers, which lay out the caller's string
 * objects for a 64-bit or a 32-bit caller. Each test then checks decode's result, the handler
 * calls and the texts and levels the fixture recorded. Inputs end at a guard page, so a record
 * read past its end, or a text read through a bad pointer, faults instead of passing unnoticed.
 */
#include "tests/support/EscapeTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace ffbtest::support {
namespace {

constexpr EscapeLayout both_layouts[] = {EscapeLayout::Pointer64, EscapeLayout::Pointer32};
// The escape command that carries every display sub-command.
constexpr DWORD display = 4;

class EscapeDisplayTest : public EscapeFixture {
protected:
    // Puts the sub-command in byte 8; the default 12 bytes end just after it, enough for
    // sub-commands that carry no record.
    Payload display_payload(std::uint8_t sub_command, std::size_t size = 12) {
        Payload payload(size);
        payload.put<std::uint8_t>(8, sub_command);
        return payload;
    }
};

// Each query needs an output of at least its minimum and writes only byte 0: 1 for a true answer
// and 0 for false.
TEST_F(EscapeDisplayTest, QueriesNeedTheirOutputAndWriteOneByte) {
    struct Case {
        std::uint8_t sub_command;
        const char* slot;
        DWORD output_minimum;
    };
    const Case cases[] = {
        {2, "displayIsSupported", 1},          {3, "displayIsLayoutASupported", 1},
        {4, "displayIsLayoutBSupported", 1},   {5, "displayIsLayoutCSupported", 1},
        {6, "displayIsLayoutDSupported", 4},   {7, "displayIsLayoutESupported", 6},
        {8, "displayIsLayoutFSupported", 6},   {9, "displayIsLayoutGSupported", 6},
        {10, "displayIsLayoutHSupported", 6},  {11, "displayIsLayoutISupported", 10},
        {12, "displayIsLayoutJSupported", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const Payload payload = display_payload(c.sub_command);
        std::array<std::uint8_t, 12> output;

        // Too small, or no buffer at all: refused before asking - except
        // layout A, which is asked anyway and answers true without writing.
        const bool asked_anyway = c.sub_command == 3;
        output.fill(0xAA);
        calls.clear();
        // One byte below the minimum and a null output at the minimum are both tried; for a
        // minimum of 1 the first passes size 0.
        EXPECT_EQ(
            decode(display, payload, EscapeLayout::Pointer64, output.data(), c.output_minimum - 1),
            asked_anyway);
        EXPECT_EQ(decode(display, payload, EscapeLayout::Pointer64, nullptr, c.output_minimum),
                  asked_anyway);
        // Layout A is asked on both refused tries, so it records two calls.
        EXPECT_EQ(calls.size(), asked_anyway ? 2u : 0u);
        EXPECT_EQ(output[0], 0xAA);

        for (const bool supported : {true, false}) {
            answer = supported;
            calls.clear();
            output.fill(0xAA);
            EXPECT_TRUE(
                decode(display, payload, EscapeLayout::Pointer32, output.data(), c.output_minimum));
            EXPECT_EQ(calls, Calls{c.slot});
            EXPECT_EQ(output[0], supported ? 1 : 0);
            // Byte 1 keeps its fill, so only one byte is written whatever the minimum.
            EXPECT_EQ(output[1], 0xAA);
        }
    }
}

// Sub-commands 1, 13 and 14 carry nothing after byte 8, and decode returns each handler's answer
// unchanged.
TEST_F(EscapeDisplayTest, SetCommandsGiveTheHandlersAnswer) {
    struct Case {
        std::uint8_t sub_command;
        const char* slot;
    };
    const Case cases[] = {
        {1, "displaySetIdle"}, {13, "displaySetLayoutA"}, {14, "displaySetLayoutB"}};
    for (const Case& c : cases) {
        for (const bool result : {true, false}) {
            answer = result;
            calls.clear();
            EXPECT_EQ(decode(display, display_payload(c.sub_command), EscapeLayout::Pointer64),
                      result);
            EXPECT_EQ(calls, Calls{c.slot});
        }
    }
}

// Sub-commands 0, 23 and 255 are refused even with a 140-byte input and room for output, so the
// refusal comes from the number alone.
TEST_F(EscapeDisplayTest, SubCommandsOutsideTheTableAreRefused) {
    for (const std::uint8_t sub_command : {0, 23, 255}) {
        std::array<std::uint8_t, 16> output{};
        EXPECT_FALSE(decode(display, display_payload(sub_command, 140), EscapeLayout::Pointer64,
                            output.data(), 16))
            << int(sub_command);
    }
    EXPECT_TRUE(calls.empty());
}

// Minimum input sizes of the layouts, worked out from the caller's string
// objects: 32 bytes in a 64-bit caller, 24 in a 32-bit one.
struct LayoutCase {
    std::uint8_t sub_command;
    const char* slot;
    std::size_t minimum64;
    std::size_t minimum32;
};
constexpr LayoutCase layout_cases[] = {
    {15, "displaySetLayoutC", 16, 16},   {16, "displaySetLayoutD", 52, 44},
    {17, "displaySetLayoutE", 84, 68},   {18, "displaySetLayoutF", 76, 60},
    {19, "displaySetLayoutG", 76, 60},   {20, "displaySetLayoutH", 76, 60},
    {21, "displaySetLayoutI", 140, 108}, {22, "displaySetLayoutJ", 140, 108},
};

// One byte short must be refused before any handler runs; the exact size must reach the handler,
// where the all-zero string objects read as empty inline texts.
TEST_F(EscapeDisplayTest, LayoutsNeedTheirWholeRecordInTheInput) {
    for (const EscapeLayout layout : both_layouts) {
        for (const LayoutCase& c : layout_cases) {
            const std::size_t minimum =
                layout == EscapeLayout::Pointer64 ? c.minimum64 : c.minimum32;
            SCOPED_TRACE(::testing::Message() << c.slot << " " << minimum);
            calls.clear();
            EXPECT_FALSE(decode(display, display_payload(c.sub_command, minimum - 1), layout));
            EXPECT_TRUE(calls.empty());
            EXPECT_TRUE(decode(display, display_payload(c.sub_command, minimum), layout));
            EXPECT_EQ(calls, Calls{c.slot});
        }
    }
}

// Each string object gets its own inline text at its offset, so a string read from the wrong place
// shows as a mismatch; D and E also carry two floats at 12 and 16.
TEST_F(EscapeDisplayTest, LayoutRecordsAreReadFromTheirOffsets) {
    struct Case {
        std::uint8_t sub_command;
        EscapeLayout layout;
        bool levels;
        std::vector<std::size_t> string_offsets;
        std::size_t size;
    };
    const Case cases[] = {
        {16, EscapeLayout::Pointer64, true, {20}, 52},
        {17, EscapeLayout::Pointer64, true, {20, 52}, 84},
        {18, EscapeLayout::Pointer64, false, {12, 44}, 76},
        {19, EscapeLayout::Pointer64, false, {12, 44}, 76},
        {20, EscapeLayout::Pointer64, false, {12, 44}, 76},
        {21, EscapeLayout::Pointer64, false, {12, 44, 76, 108}, 140},
        {22, EscapeLayout::Pointer64, false, {12, 44, 76, 108}, 140},
        {16, EscapeLayout::Pointer32, true, {20}, 44},
        {17, EscapeLayout::Pointer32, true, {20, 44}, 68},
        {18, EscapeLayout::Pointer32, false, {12, 36}, 60},
        {19, EscapeLayout::Pointer32, false, {12, 36}, 60},
        {20, EscapeLayout::Pointer32, false, {12, 36}, 60},
        {21, EscapeLayout::Pointer32, false, {12, 36, 60, 84}, 108},
        {22, EscapeLayout::Pointer32, false, {12, 36, 60, 84}, 108},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sub-command " << int(c.sub_command) << ", "
                                          << pointer_size(c.layout) * 8 << "-bit");
        Payload payload = display_payload(c.sub_command, c.size);
        if (c.levels) {
            payload.put(12, 10.5f).put(16, 99.25f);
        }
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < c.string_offsets.size(); ++i) {
            texts.push_back("text " + std::to_string(i + 1));
            payload.inline_string(c.string_offsets[i], c.layout, texts.back());
        }
        last_texts.clear();
        last_levels.clear();
        EXPECT_TRUE(decode(display, payload, c.layout));
        EXPECT_EQ(last_texts, texts);
        if (c.levels) {
            EXPECT_EQ(last_levels, (std::vector<float>{10.5f, 99.25f}));
        }
    }

    // Layout C has a single float at 12, read the same way in the 32-bit layout.
    Payload level = display_payload(15, 16);
    level.put(12, 0.75f);
    EXPECT_TRUE(decode(display, level, EscapeLayout::Pointer32));
    EXPECT_EQ(last_levels, std::vector<float>{0.75f});
}

TEST_F(EscapeDisplayTest, StringsAreInlineBelowCapacitySixteenElseBehindThePointer) {
    const std::string long_text = "Pit limiter active";
    // Capacity 15: the inline bytes, however many follow the length.
    Payload inline_full = display_payload(18, 76);
    // The length claims 15 of the 16 bytes, so the text stops before the P; the second object
    // claims length 0 over xyz and gives an empty text.
    inline_full.inline_string(12, EscapeLayout::Pointer64, "ABCDEFGHIJKLMNOP", 15, 15);
    inline_full.inline_string(44, EscapeLayout::Pointer64, "xyz", 0, 15);
    EXPECT_TRUE(decode(display, inline_full, EscapeLayout::Pointer64));
    EXPECT_EQ(last_texts, (std::vector<std::string>{"ABCDEFGHIJKLMNO", ""}));

    // Capacity 16 and more: through the pointer, never the inline bytes.
    Payload pointed = display_payload(18, 76);
    // Capacities 31 and 16 both select the pointer, and the length alone bounds the text, so the
    // second object gives only the first three characters.
    pointed.pointer_string(12, EscapeLayout::Pointer64, address_of(long_text.data()),
                           long_text.size(), 31);
    pointed.pointer_string(44, EscapeLayout::Pointer64, address_of(long_text.data()), 3, 16);
    EXPECT_TRUE(decode(display, pointed, EscapeLayout::Pointer64));
    EXPECT_EQ(last_texts, (std::vector<std::string>{long_text, "Pit"}));

    // An empty string may have no text behind it.
    Payload empty = display_payload(18, 76);
    // The second object, never written, has capacity 0 and so reads as an empty inline text.
    empty.pointer_string(12, EscapeLayout::Pointer64, 0, 0, 16);
    EXPECT_TRUE(decode(display, empty, EscapeLayout::Pointer64));
    EXPECT_EQ(last_texts, (std::vector<std::string>{"", ""}));
}

// The four 24-byte objects at 12, 36, 60 and 84 mix pointed and inline texts; both pointed ones
// address the same low memory, and the one with length 4 yields only its first four characters.
TEST_F(EscapeDisplayTest, ThirtyTwoBitStringsFollowTheirFourBytePointer) {
    LowMemory low;
    if (!low.available()) {
        GTEST_SKIP() << "no free memory below 4 GiB";
    }
    const std::string text = "Fuel remaining 12 laps";
    std::memcpy(low.data(), text.data(), text.size());
    Payload payload = display_payload(21, 108);
    payload.pointer_string(12, EscapeLayout::Pointer32, low.address(), text.size(), 31);
    payload.inline_string(36, EscapeLayout::Pointer32, "P3");
    payload.pointer_string(60, EscapeLayout::Pointer32, low.address(), 4, 16);
    payload.inline_string(84, EscapeLayout::Pointer32, "");
    EXPECT_TRUE(decode(display, payload, EscapeLayout::Pointer32));
    EXPECT_EQ(last_texts, (std::vector<std::string>{text, "P3", "Fuel", ""}));
}

TEST_F(EscapeDisplayTest, MalformedStringObjectsAreRefusedWithoutReadingTheirText) {
    // Any text read from here faults.
    GuardedBuffer unreadable(std::vector<std::uint8_t>(1));
    // Address of the guard page, used as a text pointer that must never be followed.
    const std::uint64_t nowhere = address_of(unreadable.guard());
    struct Case {
        const char* what;
        bool inline_text;
        std::uint64_t address;
        std::uint64_t length;
        std::uint64_t capacity;
    };
    // Each row breaks one rule: an inline length above its capacity or above 15, a pointed length
    // above its capacity, or a null pointer with a nonzero length.
    const Case cases[] = {
        {"inline, length over capacity", true, 0, 5, 3},
        {"inline, length 16", true, 0, 16, 15},
        {"inline, length far over", true, 0, 0xFFFFFFFF, 15},
        {"pointer, length over capacity", false, nowhere, 40, 20},
        {"pointer, null with text", false, 0, 4, 16},
    };
    for (const EscapeLayout layout : both_layouts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.what << ", " << pointer_size(layout) * 8);
            // The first object holds valid text, so a refusal comes from the second alone and must
            // happen before the handler runs.
            const std::size_t second = 12 + string_object_size(layout);
            Payload payload = display_payload(18, 12 + 2 * string_object_size(layout));
            payload.inline_string(12, layout, "fine");
            if (c.inline_text) {
                payload.inline_string(second, layout, "0123456789ABCDEF", c.length, c.capacity);
            } else {
                // A 32-bit object has only four address bytes, so the guard's address is not used
                // there; a nonzero address stays nonzero and null stays null.
                const std::uint64_t address =
                    layout == EscapeLayout::Pointer64 ? c.address : (c.address == 0 ? 0 : 0x1000);
                payload.pointer_string(second, layout, address, c.length, c.capacity);
            }
            calls.clear();
            EXPECT_FALSE(decode(display, payload, layout));
            EXPECT_TRUE(calls.empty());
        }
    }

    // A length no string can hold, with a capacity to match.
    Payload huge = display_payload(16, 52);
    huge.pointer_string(20, EscapeLayout::Pointer64, nowhere, 0x8000000000000000ull,
                        0x8000000000000000ull);
    EXPECT_FALSE(decode(display, huge, EscapeLayout::Pointer64));
}

TEST_F(EscapeDisplayTest, OutOfLineTextsLongerThanAnyDisplayTextAreRefused) {
    // Readable text well past every length tried, so that only the length
    // can refuse; the 32-bit layout needs it below 4 GiB.
    const std::uint64_t limit = EscapeCommands::max_display_text;
    const std::string text(2 * limit, 'x');
    LowMemory low;
    if (low.available()) {
        std::memset(low.data(), 'x', 2 * limit);
    }
    GuardedBuffer unreadable(std::vector<std::uint8_t>(1));
    const std::uint64_t nowhere = address_of(unreadable.guard());
    struct Case {
        const char* what;
        EscapeLayout layout;
        std::uint64_t length;
        std::uint64_t capacity;
        bool accepted;
    };
    const Case cases[] = {
        {"longest text", EscapeLayout::Pointer64, limit, limit, true},
        {"one byte more", EscapeLayout::Pointer64, limit + 1, limit + 1, false},
        {"one byte more, capacity far over", EscapeLayout::Pointer64, limit + 1,
         0x8000000000000000ull, false},
        {"terabytes", EscapeLayout::Pointer64, 0xF0000000201ull, 0xF0000000201ull, false},
        {"longest text, 32-bit", EscapeLayout::Pointer32, limit, limit, true},
        {"one byte more, 32-bit", EscapeLayout::Pointer32, limit + 1, 0xFFFFFFFF, false},
    };
    std::string not_run;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool wide = c.layout == EscapeLayout::Pointer64;
        // Without low memory the 32-bit rows are noted and skipped, while the 64-bit rows still
        // run.
        if (!wide && !low.available()) {
            not_run += std::string(not_run.empty() ? "" : "; ") + c.what;
            continue;
        }
        // The terabyte claim points nowhere: nothing of it may be read.
        const std::uint64_t address = !wide                  ? low.address()
                                      : c.length > 2 * limit ? nowhere
                                                             : address_of(text.data());
        Payload payload = display_payload(18, 12 + 2 * string_object_size(c.layout));
        payload.pointer_string(12, c.layout, address, c.length, c.capacity);
        payload.inline_string(12 + string_object_size(c.layout), c.layout, "P1");
        calls.clear();
        last_texts.clear();
        EXPECT_EQ(decode(display, payload, c.layout), c.accepted);
        if (c.accepted) {
            // An accepted row gives the first limit characters of the run of x and the inline P1.
            EXPECT_EQ(last_texts, (std::vector<std::string>{text.substr(0, limit), "P1"}));
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // The skip comes after the loop, so it names the rows not run without hiding the other rows'
    // results.
    if (!not_run.empty()) {
        GTEST_SKIP() << "no free memory below 4 GiB for the 32-bit text; rows not run: " << not_run;
    }
}

} // namespace
} // namespace ffbtest::support
