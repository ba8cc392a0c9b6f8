/*
 * Exercises the escape decoder's non-display commands through EscapeFixture: each test builds an
 * input Payload, and decode copies it into a GuardedBuffer so that any read past its end faults.
 * Each test then checks the return value, the handler calls the fixture recorded and the output
 * bytes. Commands 0, 2, 3 and 5 are covered for input size, version, argument offsets and output
 * handling, and command 4 only for its size rule and empty slots. The fixture keeps answer,
 * led_caps, aperture and calls across every decode in one test, so tests clear or reset them
 * between steps.
 */
#include "tests/support/EscapeTestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <stdexcept>

namespace ffbtest::support {
namespace {

// Each layout-dependent test runs once per pointer width of the caller, 64-bit then 32-bit.
constexpr EscapeLayout both_layouts[] = {EscapeLayout::Pointer64, EscapeLayout::Pointer32};

class EscapeCommandsTest : public EscapeFixture {};

// Each row pairs a size one byte short with the smallest accepted size, and tries versions other
// than 1, which every row refuses. Command 2 ends with the caller's pointer at offset 12, so it
// needs 12 + 8 = 20 bytes from a 64-bit caller and 12 + 4 = 16 from a 32-bit one. Command 5 needs
// 20 bytes whether byte 8 selects writing or reading.
TEST_F(EscapeCommandsTest, CommandsNeedTheirMinimumInputAndVersionOne) {
    enum Which { Both, Only64, Only32 };
    struct Case {
        Which which;
        DWORD command;
        std::uint8_t byte8;
        std::size_t size;
        std::uint32_t version;
        bool accepted;
    };
    const Case cases[] = {
        {Both, 0, 0, 19, 1, false},   {Both, 0, 0, 20, 1, true},    {Both, 0, 0, 20, 2, false},
        {Both, 0, 0, 20, 0, false},   {Only64, 2, 0, 19, 1, false}, {Only64, 2, 0, 20, 1, true},
        {Only64, 2, 0, 16, 1, false}, {Only32, 2, 0, 15, 1, false}, {Only32, 2, 0, 16, 1, true},
        {Only32, 2, 0, 16, 2, false}, {Both, 3, 0, 7, 1, false},    {Both, 3, 0, 8, 1, true},
        {Both, 3, 0, 8, 2, false},    {Both, 4, 1, 11, 1, false},   {Both, 4, 1, 12, 1, true},
        {Both, 4, 1, 12, 3, false},   {Both, 5, 0, 19, 1, false},   {Both, 5, 0, 20, 1, true},
        {Both, 5, 1, 19, 1, false},   {Both, 5, 1, 20, 1, true},    {Both, 5, 1, 20, 0, false},
    };
    for (const EscapeLayout layout : both_layouts) {
        for (const Case& c : cases) {
            // Rows whose size holds only for the other pointer width are skipped.
            if ((c.which == Only64 && layout != EscapeLayout::Pointer64) ||
                (c.which == Only32 && layout != EscapeLayout::Pointer32)) {
                continue;
            }
            SCOPED_TRACE(::testing::Message()
                         << "layout " << pointer_size(layout) * 8 << ", command " << c.command
                         << ", byte 8 " << int(c.byte8) << ", size " << c.size << ", version "
                         << c.version);
            // Payload writes no version below 8 bytes, so the 7-byte row is all zeros.
            Payload payload(c.size, c.version);
            // Byte 8 is written only when the payload reaches it; put would otherwise report a
            // payload built too small.
            if (c.size > 8) {
                payload.put<std::uint8_t>(8, c.byte8);
            }
            // Sixteen output bytes cover both the two-byte LED caps and the eight-byte aperture
            // read, so only the input decides acceptance.
            std::array<std::uint8_t, 16> output{};
            calls.clear();
            EXPECT_EQ(decode(c.command, payload, layout, output.data(), 16), c.accepted);
            // An accepted escape calls exactly one handler; a refused one calls none.
            EXPECT_EQ(calls.size(), c.accepted ? 1u : 0u);
        }
    }
}

// Input and output both point at the guard page with a claimed size of 100, so reading either
// faults: unknown commands must be refused without touching them. A null escape, and one with a
// size but no input pointer, are refused as well.
TEST_F(EscapeCommandsTest, UnknownCommandsAndMissingBlocksReadNothing) {
    GuardedBuffer unreadable(std::vector<std::uint8_t>(1));
    for (const DWORD command : {DWORD{1}, DWORD{6}, DWORD{0xFFFFFFFF}, DWORD{0x80000000}}) {
        DIEFFESCAPE escape{};
        escape.dwCommand = command;
        escape.lpvInBuffer = unreadable.guard();
        escape.cbInBuffer = 100;
        escape.lpvOutBuffer = unreadable.guard();
        escape.cbOutBuffer = 100;
        EXPECT_FALSE(commands.decode(&escape)) << command;
    }
    EXPECT_FALSE(commands.decode(nullptr));
    DIEFFESCAPE no_input{};
    no_input.cbInBuffer = 100;
    EXPECT_FALSE(commands.decode(&no_input));
    EXPECT_TRUE(calls.empty());
}

// The three floats sit at offsets 8, 12 and 16 in both layouts, and decode returns whatever
// playLed answers.
TEST_F(EscapeCommandsTest, RpmLedsPassTheThreeFloats) {
    for (const EscapeLayout layout : both_layouts) {
        Payload payload(20);
        payload.put(8, 3000.0f).put(12, 4000.0f).put(16, 7000.0f);
        answer = true;
        EXPECT_TRUE(decode(0, payload, layout));
        EXPECT_EQ(last_rpm.rpm, 3000.0f);
        EXPECT_EQ(last_rpm.first_led_rpm, 4000.0f);
        EXPECT_EQ(last_rpm.red_line_rpm, 7000.0f);
        answer = false;
        EXPECT_FALSE(decode(0, payload, layout));
    }
}

// Byte 8 is the mode, byte 9 the count of values and offset 12 the caller's pointer to them; here
// the 64-bit pointer addresses the local array directly.
TEST_F(EscapeCommandsTest, LedConfigurationFollowsThePointer) {
    const std::uint32_t values[] = {1, 0x80, 0xFFFFFFFF};
    Payload payload(20);
    payload.put<std::uint8_t>(8, 7).put<std::uint8_t>(9, 3).put(12, address_of(values));
    EXPECT_TRUE(decode(2, payload, EscapeLayout::Pointer64));
    EXPECT_EQ(last_led_mode, 7);
    EXPECT_EQ(last_led_values, (std::vector<std::uint32_t>{1, 0x80, 0xFFFFFFFF}));
}

TEST_F(EscapeCommandsTest, LedConfigurationFollowsAThirtyTwoBitPointer) {
    // A 32-bit caller's pointer has only four bytes, so the values must live below 4 GiB for the
    // host to follow it.
    LowMemory low;
    if (!low.available()) {
        GTEST_SKIP() << "no free memory below 4 GiB";
    }
    const std::uint32_t values[] = {4, 5};
    std::memcpy(low.data(), values, sizeof(values));
    // 16 bytes: the pointer is the last 4; behind them the guard page.
    Payload payload(16);
    payload.put<std::uint8_t>(8, 2).put<std::uint8_t>(9, 2).put(12, low.address());
    EXPECT_TRUE(decode(2, payload, EscapeLayout::Pointer32));
    EXPECT_EQ(last_led_mode, 2);
    EXPECT_EQ(last_led_values, (std::vector<std::uint32_t>{4, 5}));
}

// A nonzero count with a null pointer is refused before the handler runs, while a zero count with
// a null pointer reaches it with no values.
TEST_F(EscapeCommandsTest, LedConfigurationRefusesANullPointerWithValues) {
    for (const EscapeLayout layout : both_layouts) {
        Payload counted(20);
        counted.put<std::uint8_t>(9, 3);
        EXPECT_FALSE(decode(2, counted, layout));
        EXPECT_TRUE(calls.empty());

        Payload empty(20);
        EXPECT_TRUE(decode(2, empty, layout));
        EXPECT_TRUE(last_led_values.empty());
        // The accepted call recorded setLedDirect; clearing keeps the next layout's calls.empty()
        // check valid.
        calls.clear();
    }
}

TEST_F(EscapeCommandsTest, LedCapsWriteTheTwoLowBytes) {
    // Command 3 needs only the 8-byte header; its answer goes to the output as the low byte of
    // each of the two caps fields.
    const Payload payload(8);
    std::array<std::uint8_t, 3> output = {0xAA, 0xAA, 0xAA};

    EXPECT_FALSE(decode(3, payload, EscapeLayout::Pointer64, output.data(), 1));
    EXPECT_EQ(calls, Calls{"getLedCaps"}) << "asked before the output is checked";
    EXPECT_EQ(output[0], 0xAA);
    EXPECT_FALSE(decode(3, payload, EscapeLayout::Pointer64, nullptr, 2));

    // An output of 3 is accepted and only the first two bytes change.
    EXPECT_TRUE(decode(3, payload, EscapeLayout::Pointer64, output.data(), 3));
    EXPECT_EQ(output, (std::array<std::uint8_t, 3>{5, 3, 0xAA}));

    // The low bytes of 0x1107 and 0x2209 are 0x07 and 0x09, so 7 and 9 are written.
    led_caps = EscapeCommands::LedCaps{0x1107, 0x2209};
    EXPECT_TRUE(decode(3, payload, EscapeLayout::Pointer32, output.data(), 2));
    EXPECT_EQ(output, (std::array<std::uint8_t, 3>{7, 9, 0xAA}));

    // With no caps from the handler the escape is refused and the output keeps its fill.
    led_caps.reset();
    output = {0xAA, 0xAA, 0xAA};
    EXPECT_FALSE(decode(3, payload, EscapeLayout::Pointer64, output.data(), 2));
    EXPECT_EQ(output[0], 0xAA);
}

// Byte 8 zero writes the double at offset 12 through setWheelAperture; any other value, 1 or 0xFF
// here, reads the aperture into the first eight output bytes.
TEST_F(EscapeCommandsTest, WheelApertureIsWrittenOrRead) {
    for (const EscapeLayout layout : both_layouts) {
        Payload write(20);
        write.put<std::uint8_t>(8, 0).put(12, 900.0);
        EXPECT_TRUE(decode(5, write, layout));
        EXPECT_EQ(last_aperture, 900.0);
        EXPECT_EQ(calls, Calls{"setWheelAperture"});
        calls.clear();

        for (const std::uint8_t reading : {1, 0xFF}) {
            Payload read(20);
            read.put<std::uint8_t>(8, reading);
            std::array<std::uint8_t, 9> output{};
            // The ninth output byte checks that only eight bytes are written.
            output[8] = 0xAA;
            EXPECT_TRUE(decode(5, read, layout, output.data(), 9));
            double written = 0;
            std::memcpy(&written, output.data(), 8);
            EXPECT_EQ(written, 540.0);
            EXPECT_EQ(output[8], 0xAA);
            EXPECT_EQ(calls, Calls{"getWheelAperture"});
            calls.clear();

            // An output under eight bytes, or none at all, is refused without writing.
            output = {};
            EXPECT_FALSE(decode(5, read, layout, output.data(), 7));
            EXPECT_FALSE(decode(5, read, layout, nullptr, 8));
            EXPECT_EQ(output, (std::array<std::uint8_t, 9>{}));
            calls.clear();
        }
    }
    // With no aperture from the handler, a read is refused even with room for it.
    aperture.reset();
    Payload read(20);
    read.put<std::uint8_t>(8, 1);
    std::array<std::uint8_t, 8> output{};
    EXPECT_FALSE(decode(5, read, EscapeLayout::Pointer64, output.data(), 8));
}

// A default-constructed table, swapped in for the filled one, has no handlers, so every command,
// including all 22 display sub-commands, is refused and leaves the output zero. The 140-byte input
// is large enough for the largest display record.
TEST_F(EscapeCommandsTest, EmptySlotsRefuseEveryCommand) {
    EscapeCommands empty;
    std::swap(commands, empty);
    struct Case {
        DWORD command;
        std::uint8_t byte8;
    };
    std::vector<Case> cases = {{0, 0}, {2, 0}, {3, 0}, {5, 0}, {5, 1}};
    for (std::uint8_t sub = 1; sub <= 22; ++sub) {
        cases.push_back({4, sub});
    }
    for (const Case& c : cases) {
        Payload payload(140);
        payload.put<std::uint8_t>(8, c.byte8);
        std::array<std::uint8_t, 16> output{};
        EXPECT_FALSE(decode(c.command, payload, EscapeLayout::Pointer64, output.data(), 16))
            << c.command << "/" << int(c.byte8);
        EXPECT_EQ(output, (std::array<std::uint8_t, 16>{}));
    }
}

// Decoding on a moved-from table fails because its slots are empty; the same escape succeeds on
// the table that took them, after both move construction and move assignment.
TEST_F(EscapeCommandsTest, MovingTakesEverySlotAndEmptiesTheSource) {
    EscapeCommands moved(std::move(commands));
    Payload payload(20);
    GuardedBuffer input(payload.bytes());
    DIEFFESCAPE escape{};
    escape.dwCommand = 0;
    escape.lpvInBuffer = input.data();
    escape.cbInBuffer = input.size();
    EXPECT_TRUE(moved.decode(&escape));
    EXPECT_FALSE(commands.decode(&escape));
    EXPECT_FALSE(commands.displaySetLayoutJ);
    EXPECT_FALSE(commands.getLedCaps);

    commands = std::move(moved);
    EXPECT_TRUE(commands.decode(&escape));
    EXPECT_FALSE(moved.decode(&escape));
    EXPECT_FALSE(moved.displayIsLayoutESupported);
}

// decode does not catch what a handler throws, so the exception reaches the test.
TEST_F(EscapeCommandsTest, HandlerExceptionsReachTheCaller) {
    commands.playLed = [](const EscapeCommands::Rpm&) -> bool {
        throw std::runtime_error("device gone");
    };
    EXPECT_THROW(decode(0, Payload(20), EscapeLayout::Pointer64), std::runtime_error);
}

} // namespace
} // namespace ffbtest::support
