/*
 * Checks the hex text and value packing helpers against tables of inputs and expected outputs.
 * Writing hex gives two upper case digits per byte, and reading it takes aligned pairs, skipping
 * any pair that is not two hex digits. The pack functions append bytes after what the buffer
 * already holds, and the unpack functions append values after what the list already holds; the
 * prefix and earlier helpers check this. A last test packs and unpacks a mixed list at several
 * counts to show which bits survive each format.
 */
#include "core/Bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

using Bytes = std::vector<Byte>;
using Values = std::vector<int>;

TEST(BytesToHex, TwoUpperCaseDigitsPerByte) {
    struct {
        Bytes bytes;
        const char* text;
    } const cases[] = {
        {{}, ""},
        {{0x00}, "00"},
        {{0x01, 0xAB, 0xFF}, "01ABFF"},
        {{0x0a, 0xbc, 0x7f, 0x80}, "0ABC7F80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytes_to_hex(c.bytes), c.text);
    }
}

// Text is read in pairs from even positions, in either case, and a lone last character is dropped:
// "zz41" skips zz and gives 0x41, and "123" gives only 0x12.
TEST(HexToBytes, PairsOfDigitsBadPairsSkippedOddCharacterIgnored) {
    struct {
        const char* text;
        Bytes bytes;
    } const cases[] = {
        {"", {}},
        {"A", {}},
        {"G", {}},
        {"0a0B", {0x0A, 0x0B}},
        {"01abFF", {0x01, 0xAB, 0xFF}},
        {"zz41", {0x41}},
        {"0G41", {0x41}},
        {"123", {0x12}},
        {"414", {0x41}},
        // The second pair is a blank and a 4; the last 2 stands alone.
        {"41 42", {0x41}},
        // The walk stays on even positions: a skipped pair does not shift it.
        {"x414", {0x14}},
        {"0x1D4B", {0x1D, 0x4B}},
        {"gG fF", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(hex_to_bytes(c.text), c.bytes);
    }
}

// All 256 values round-trip through 512 upper case digits, and the lower case form reads back the
// same.
TEST(HexToBytes, ReadsBackEveryByteValue) {
    Bytes all(256);
    for (int i = 0; i < 256; ++i) {
        all[static_cast<std::size_t>(i)] = static_cast<Byte>(i);
    }
    const std::string text = bytes_to_hex(all);
    EXPECT_EQ(text.size(), 512u);
    EXPECT_EQ(hex_to_bytes(text), all);
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char ch) { return static_cast<char>(std::tolower(ch)); });
    EXPECT_EQ(hex_to_bytes(lower), all);
}

TEST(FormatHex, NumbersWithoutPrefixOrPadding) {
    struct {
        std::uint32_t value;
        const char* text;
    } const cases[] = {
        {0, "0"}, {0x3A7, "3A7"}, {0xFFFFFFFF, "FFFFFFFF"}, {0x10, "10"}, {0xabcdef, "ABCDEF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_hex(c.value), c.text);
    }
}

// The width is a minimum: 0x12345 at width 4 keeps all five digits, and width 0 still gives one
// digit.
TEST(FormatHex, PaddedToAtLeastTheWidth) {
    struct {
        std::uint32_t value;
        unsigned width;
        const char* text;
    } const cases[] = {
        {0, 4, "0000"},        {0x2A, 4, "002A"},           {0x1F, 8, "0000001F"},
        {0x12345, 4, "12345"}, {0xABCDE, 4, "ABCDE"},       {0xAB11, 4, "AB11"},
        {0, 0, "0"},           {0xFFFFFFFF, 8, "FFFFFFFF"}, {0x5, 1, "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_hex_padded(c.value, c.width), c.text);
    }
}

// Only the low 16 bits are shown, always as four lower case digits after 0x: 0xFFFFFFFF gives
// 0xffff, and 7 gives 0x0007.
TEST(FormatHex, Hex16IsLowerCaseWithPrefixAndLow16Bits) {
    struct {
        unsigned value;
        const char* text;
    } const cases[] = {
        {0x1D4B, "0x1d4b"}, {0, "0x0000"},          {0x12345, "0x2345"},
        {0xABCD, "0xabcd"}, {0xFFFFFFFF, "0xffff"}, {0x7, "0x0007"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_hex16(c.value), c.text);
    }
}

// Every pack function appends to what the caller already put in front.
const Bytes prefix = {0xAA, 0x55};

Bytes after_prefix(const Bytes& tail) {
    Bytes all = prefix;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// The count does not limit this packer: every value becomes three bytes, most significant first.
// So {1,2,3} at count 1 still gives nine bytes, and -1 gives FF FF FF.
TEST(Pack, U24BigEndianPacksEveryValueWhateverTheCount) {
    struct {
        Byte count;
        Values values;
        Bytes packed;
    } const cases[] = {
        {2, {0x00FF80, 0x12}, {0x00, 0xFF, 0x80, 0x00, 0x00, 0x12}},
        // Bits 31-24 are dropped.
        {2, {0x00FF8000, 0x7F000001}, {0xFF, 0x80, 0x00, 0x00, 0x00, 0x01}},
        {1, {1, 2, 3}, {0, 0, 1, 0, 0, 2, 0, 0, 3}},
        {0, {0x123456}, {0x12, 0x34, 0x56}},
        {5, {0x12345678, -1}, {0x34, 0x56, 0x78, 0xFF, 0xFF, 0xFF}},
        {3, {}, {}},
    };
    for (const auto& c : cases) {
        Bytes out = prefix;
        pack_u24_be(c.count, out, c.values);
        EXPECT_EQ(out, after_prefix(c.packed));
    }
}

// Packs min(count, number of values) bytes: count 10 with three values gives three bytes, and 256
// keeps only its low byte, 0.
TEST(Pack, BytesTakeTheLowEightBitsOfAtMostCountValues) {
    struct {
        Byte count;
        Values values;
        Bytes packed;
    } const cases[] = {
        {1, {0x1FF}, {0xFF}},
        {3, {1, 2, 3, 4}, {1, 2, 3}},
        {10, {0x80, -1, 256}, {0x80, 0xFF, 0x00}},
        {0, {1, 2}, {}},
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        Bytes out = prefix;
        pack_bytes(c.count, out, c.values);
        EXPECT_EQ(out, after_prefix(c.packed));
    }
}

// Value i sets bit i%8 of byte i/8, so 1,0,1,1,0,0,0,0,1 sets bits 0, 2 and 3 of the first byte
// (0x0D) and bit 0 of the second. The bit count is min(count, number of values), so 255 with 16
// values gives two bytes.
TEST(Pack, BitsLowBitFirstWithPartialLastByte) {
    struct {
        Byte count;
        Values values;
        Bytes packed;
    } const cases[] = {
        {9, {1, 0, 1, 1, 0, 0, 0, 0, 1}, {0x0D, 0x01}},
        {8, {0, 0, 0, 0, 0, 0, 0, 1}, {0x80}},
        {0, {1, 1, 1}, {}},
        {5, {}, {}},
        {3, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {0x07}},
        // Any non-zero value sets its bit.
        {4, {5, -1, 0, 0x100}, {0x0B}},
        {255, Values(16, 1), {0xFF, 0xFF}},
        {17, Values(17, 1), {0xFF, 0xFF, 0x01}},
    };
    for (const auto& c : cases) {
        Bytes out = prefix;
        pack_bits(c.count, out, c.values);
        EXPECT_EQ(out, after_prefix(c.packed));
    }
}

// The unpack functions append to the list without clearing it.
const Values earlier = {-7};

Values after_earlier(const Values& tail) {
    Values all = earlier;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// Reads whole three-byte groups up to count: seven bytes at count 3 give two values and leave the
// seventh byte unread. Two bytes are not a group, so they give nothing.
TEST(Unpack, U24BigEndianStopsAtTheFirstGroupThatDoesNotFit) {
    struct {
        Byte count;
        Bytes bytes;
        Values values;
    } const cases[] = {
        {2, {0x00, 0xFF, 0x80, 0x00, 0x00, 0x12}, {0xFF80, 0x12}},
        {3, {0x12, 0x34, 0x56, 0xFF, 0xFF, 0xFF, 0x01}, {0x123456, 0xFFFFFF}},
        {1, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}, {0x010203}},
        {0, {0x01, 0x02, 0x03}, {}},
        {4, {0x01, 0x02}, {}},
        {4, {}, {}},
    };
    for (const auto& c : cases) {
        Values out = earlier;
        unpack_u24_be(c.count, out, c.bytes);
        EXPECT_EQ(out, after_earlier(c.values));
    }
}

// Bytes are read as unsigned, so 0xFF is 255, not -1. Both count and the end of the bytes limit
// the values.
TEST(Unpack, BytesAsValuesZeroTo255) {
    struct {
        Byte count;
        Bytes bytes;
        Values values;
    } const cases[] = {
        {2, {0xFF, 0x80, 0x01}, {255, 128}},
        {9, {0x00, 0x7F}, {0, 127}},
        {0, {0x01}, {}},
    };
    for (const auto& c : cases) {
        Values out = earlier;
        unpack_bytes(c.count, out, c.bytes);
        EXPECT_EQ(out, after_earlier(c.values));
    }
}

// Reads min(count, 8 × bytes) bits, low bit first, so count 20 over two bytes gives 16 values.
TEST(Unpack, BitsLowBitFirstUpToCountOrEndOfBytes) {
    struct {
        Byte count;
        Bytes bytes;
        Values values;
    } const cases[] = {
        {9, {0x0D, 0x01}, {1, 0, 1, 1, 0, 0, 0, 0, 1}},
        {20, {0x80, 0x01}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
        {0, {0xFF}, {}},
        {3, {0xFE}, {0, 1, 1}},
        {255, {}, {}},
    };
    for (const auto& c : cases) {
        Values out = earlier;
        unpack_bits(c.count, out, c.bytes);
        EXPECT_EQ(out, after_earlier(c.values));
    }
}

// Bytes keep values & 0xFF, and bits keep only zero or non-zero. Count 200 with 12 values packs
// two bytes of bits and reads back 16, the last four from padding.
TEST(PackUnpack, UnpackingWhatWasPackedGivesTheValuesBack) {
    const Values values = {0, 1, 0x7F, 0x80, 0xFF, 0x1234, -1, 0x00ABCDEF, 0x7FFFFFFF, 3, 0, 9};
    const auto n = static_cast<Byte>(values.size());
    for (const Byte count : {Byte{0}, Byte{1}, Byte{5}, n, Byte{200}}) {
        SCOPED_TRACE(static_cast<int>(count));
        const std::size_t used = std::min<std::size_t>(count, values.size());

        Bytes b8;
        pack_bytes(count, b8, values);
        Values v8;
        unpack_bytes(count, v8, b8);
        ASSERT_EQ(v8.size(), used);

        Bytes b1;
        pack_bits(count, b1, values);
        Values v1;
        unpack_bits(count, v1, b1);
        // A count beyond the values also reads the clear padding bits of the
        // last byte.
        ASSERT_EQ(v1.size(), std::min<std::size_t>(count, b1.size() * 8));
        for (std::size_t i = used; i < v1.size(); ++i) {
            EXPECT_EQ(v1[i], 0);
        }

        for (std::size_t i = 0; i < used; ++i) {
            EXPECT_EQ(v8[i], values[i] & 0xFF);
            EXPECT_EQ(v1[i], values[i] != 0 ? 1 : 0);
        }
    }

    // Count 0 still packs every value, because the packer ignores the count. Reading with the
    // list's size gets the values back masked to 24 bits, so -1 and 0x7FFFFFFF both return
    // 0xFFFFFF.
    Bytes b24;
    pack_u24_be(0, b24, values);
    Values v24;
    unpack_u24_be(n, v24, b24);
    ASSERT_EQ(v24.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(v24[i], values[i] & 0xFFFFFF);
    }
}

} // namespace
} // namespace ffbtest::core
