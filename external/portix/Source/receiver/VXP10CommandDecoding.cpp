// Decoding of register answers into records, and the address-text helpers.
// Every decoder reads a fitted copy of the answer, so a short answer reads as
// zeros and a long one never reaches past the register it answers.
#include "receiver/VXP10Command.hpp"

#include <algorithm>
#include <cstdlib>
// GCC 12 warns inside its own <regex> about a std::function member it
// initialises on every path.
#pragma GCC diagnostic push
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <utility>

#include "receiver/VXP10Frames.hpp"

namespace portix {

namespace {

using namespace vxp10;

// The connection-state answer is a short frame, so fitting it to this length keeps offsets 5 and 6
// inside the copy.
constexpr std::size_t kConnectionStateLength = kShortFrameLength;
// Offset of the first data byte in an answer; decode_register_fb and the tag walk skip the header
// bytes before it.
constexpr std::size_t kRegisterDataStart = 4;
// Upper bound for the text of a name part that is not kind0: offset 6 plus 14 ends exactly at the
// 20-byte long frame.
constexpr std::size_t kNamePartLength = 14;

// Reads big-endian: bytes 0x12, 0x34 at `at` give 0x1234. Callers pass fitted copies so that at +
// 1 stays below the copy's length.
std::uint32_t be16(const std::vector<Byte>& a, std::size_t at) {
    return (std::uint32_t{a[at]} << 8) | a[at + 1];
}

// Copies the bytes as they are, zeros included, so text taken from a zero-padded copy can end in
// NUL characters.
std::string text_of(const std::vector<Byte>& a, std::size_t from, std::size_t count) {
    return std::string(a.begin() + static_cast<std::ptrdiff_t>(from),
                       a.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Value bytes that follow a tag, from its top bits.
std::size_t value_length(Byte tag) {
    // Example: 0x7F gives 1, 0x80 and 0xBF give 2, 0xC0 gives 3, and 0xE0 and above give 4.
    if (tag < 0x80) {
        return 1;
    }
    if (tag < 0xC0) {
        return 2;
    }
    if (tag < 0xE0) {
        return 3;
    }
    return 4;
}

} // namespace

VXP10Command::ReceiverConnectionStateResponse
VXP10Command::decode_connection_state(const std::vector<Byte>& answer) {
    const std::vector<Byte> a = fitted(answer, kConnectionStateLength);
    // A shorter answer yields 0 for either field, because of the padding.
    return {a[5], a[6]};
}

PairingInfo VXP10Command::decode_pairing_info(const std::vector<Byte>& answer) {
    const std::vector<Byte> a = fitted(answer, kLongFrameLength);
    PairingInfo info;
    info.byte11 = a[11];
    info.byte9 = a[9];
    // word7 is big-endian across bytes 7 and 8.
    info.word7 = be16(a, 7);
    return info;
}

BleArcPairing::Info VXP10Command::decode_ble_arc_pairing_info(const std::vector<Byte>& answer) {
    const std::vector<Byte> a = fitted(answer, kLongFrameLength);
    BleArcPairing::Info info;
    info.byte14 = a[14];
    info.nibble5 = a[5] & 0x0Fu;
    // word6 is little-endian, byte 6 low and byte 7 high, unlike the be16 reads around it: bytes
    // 0x34, 0x12 give 0x1234.
    info.word6 = std::uint32_t{a[6]} | (std::uint32_t{a[7]} << 8);
    info.byte15 = a[15];
    info.byte16_zero = a[16] == 0;
    // Joins bytes 8 to 11 big-endian: 01 02 03 04 gives 0x01020304.
    info.dword8 = (be16(a, 8) << 16) | be16(a, 10);
    info.byte12 = a[12];
    info.byte13 = a[13];
    return info;
}

VXP10Command::DfuControlInfo VXP10Command::decode_dfu_control(const std::vector<Byte>& answer) {
    const std::vector<Byte> a = fitted(answer, kLongFrameLength);
    DfuControlInfo info;
    // Only bit 0 of byte 4 counts.
    info.control = (a[4] & 0x01) != 0;
    info.byte6 = a[6];
    info.byte7 = a[7];
    return info;
}

VXP10Command::ReceiverFirmwareInfo
VXP10Command::decode_firmware_info(const std::vector<Byte>& answer) {
    const std::vector<Byte> a = fitted(answer, kLongFrameLength);
    ReceiverFirmwareInfo info;
    info.page = a[4];
    info.byte5 = a[5];
    info.byte6 = a[6];
    info.word7 = be16(a, 7);
    // tail holds the five bytes at offsets 9 through 13.
    info.tail.assign(a.begin() + 9, a.begin() + 14);
    return info;
}

std::vector<Byte> VXP10Command::decode_register_fb(const std::vector<Byte>& answer) {
    // An answer no longer than the header carries no data, so the result is empty.
    if (answer.size() <= kRegisterDataStart) {
        return {};
    }
    const auto begin = answer.begin() + kRegisterDataStart;
    // The data runs up to the first zero byte, or to the end of the answer if it has none; this
    // reads the unfitted answer, so the length is not capped.
    return std::vector<Byte>(begin, std::find(begin, answer.end(), Byte{0}));
}

VXP10Command::SoftwareExtraInformation
VXP10Command::decode_software_extra_information(const std::vector<Byte>& answer,
                                                bool parse_entries) {
    SoftwareExtraInformation info;
    // Works on the raw answer, not a fitted copy, so both bytes and entries can use its full
    // length.
    const std::size_t n = answer.size();
    if (n > kRegisterDataStart) {
        info.bytes.assign(answer.begin() + kRegisterDataStart, answer.end());
    }
    if (!parse_entries) {
        return info;
    }
    // Each entry is a tag byte followed by value_length(tag) big-endian value bytes. Example: data
    // 05 2A 81 01 02 00 gives {0x05, 0x2A} and {0x81, 0x0102}, then the zero tag stops the walk.
    std::size_t i = kRegisterDataStart;
    while (i < n) {
        const Byte tag = answer[i];
        if (tag == 0) {
            break;
        }
        const std::size_t length = value_length(tag);
        // Written as n - (i + 1) so the subtraction cannot wrap, since i < n. A tag whose value
        // would run past the end goes into truncated_tag and ends the walk without an entry.
        if (n - (i + 1) < length) {
            info.truncated_tag = tag;
            break;
        }
        std::uint32_t value = 0;
        for (std::size_t k = 1; k <= length; ++k) {
            // At most four bytes are shifted in, so the value fits in 32 bits.
            value = (value << 8) | answer[i + k];
        }
        info.entries.push_back({tag, value});
        i += 1 + length;
    }
    return info;
}

VXP10Command::ReceiverPairedDeviceNameResponse
VXP10Command::decode_name_part(const std::vector<Byte>& answer, bool kind0, int part) {
    const std::vector<Byte> a = fitted(answer, kLongFrameLength);
    ReceiverPairedDeviceNameResponse response;
    // In kind0 answers, part 1 carries the total name length at byte 6 and text from byte 7, and
    // later parts carry text from byte 6; both run to the end of the 20-byte frame, padding
    // included.
    if (kind0) {
        if (part == 1) {
            response.total_length = a[6];
            response.name = text_of(a, 7, kLongFrameLength - 7);
        } else {
            response.name = text_of(a, 6, kLongFrameLength - 6);
        }
        return response;
    }
    // The receiver's length byte may claim more than the register holds.
    const std::size_t length = std::min<std::size_t>(a[5], kNamePartLength);
    // Example: a length byte of 20 is cut to 14, which takes offsets 6 through 19.
    response.name = text_of(a, 6, length);
    return response;
}

std::vector<std::string> VXP10Command::split_text(std::string text, std::string delimiter) {
    std::vector<std::string> pieces;
    try {
        // The delimiter is a regular expression, not literal text. Token index -1 yields the
        // pieces between matches, so "a:b" split on ":" gives "a" and "b".
        const std::regex pattern(delimiter);
        for (std::sregex_token_iterator it(text.begin(), text.end(), pattern, -1), end; it != end;
             ++it) {
            pieces.push_back(it->str());
        }
    } catch (const std::regex_error&) {
        // A delimiter that is no pattern splits nothing.
        pieces.assign(1, text);
    }
    return pieces;
}

std::vector<Byte> VXP10Command::hex_text_to_bytes(std::string text) {
    std::vector<Byte> bytes;
    for (const std::string& piece : split_text(std::move(text), ":")) {
        // strtol's reading of base 16: blanks, sign and "0x" accepted, reading
        // stops at the first other character, nothing readable is 0.
        bytes.push_back(static_cast<Byte>(std::strtol(piece.c_str(), nullptr, 16) & 0xFF));
    }
    return bytes;
}

} // namespace portix

#pragma GCC diagnostic pop
