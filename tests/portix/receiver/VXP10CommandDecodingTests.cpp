// Register answers decoded into records by the asynchronous commands: one table
// of answers and the record each gives, worked out by hand; the checks of
// register 0xFC; the name of a kind-0 receiver assembled from its parts.
#include "tests/portix/receiver/CommandHarness.hpp"

#include "receiver/VXP10Command.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ffbtest::receiver {
namespace {

using portix::VXP10Command;
using Device = std::shared_ptr<portix::IDevice>;
// Runs the command on the device and writes its record as text.
using Decode = std::function<std::string(Device)>;

// Feeds scripted answers to the asynchronous VXP10Command reads and compares the record each read
// decodes, written out as text, with an expectation worked out by hand. `hex` and `u` turn bytes
// and numbers into uppercase hex. Each Decode lambda runs one read, waits for it with
// `get_in_time` and prints its fields. DecodeCase rows pair a lambda with an answer and the
// expected text, and a parameterized fixture runs them. The remaining tests cover register 0xFC's
// refusals, request failures passing through every read, a failed write in the bit operation, and
// a kind-0 name joined from parts that `kind0_receiver` scripts.
std::string hex(const std::string& bytes) {
    std::string text;
    char buffer[3];
    // Each byte becomes exactly two digits, so "AB" gives "4142" and a zero byte gives "00".
    for (const char ch : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X", static_cast<unsigned char>(ch));
        text += buffer;
    }
    return text;
}

// The bytes are copied into a string so that both overloads share one loop.
std::string hex(const std::vector<Byte>& bytes) {
    return hex(std::string(bytes.begin(), bytes.end()));
}

// No leading zeros are printed, so the records read "5", not "05".
std::string u(std::uint32_t value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%X", value);
    return buffer;
}

// count comes from byte 5 and byte6 from byte 6. A five-byte answer lacks both and reads as 0, so
// the 0x09 in byte 4 is ignored.
const Decode kConnectionState = [](Device d) {
    const auto r = get_in_time(VXP10Command::read_receiver_connection_state(d));
    return "count=" + u(r.device_count) + " byte6=" + u(r.byte6);
};
// This reads slot 2. In the first row, word7 is 0x1234 from bytes 7 and 8 with the high byte
// first, byte9 is 0x56 and byte11 is 0x78, while byte 10 is skipped. A seven-byte frame lacks all
// of them, so they read as zeros.
const Decode kPairingInfo = [](Device d) {
    const auto r = get_in_time(VXP10Command::read_pairing_info(d, 2));
    return "byte11=" + u(r.byte11) + " byte9=" + u(r.byte9) + " word7=" + u(r.word7);
};
// In the first row, nibble5 is 7, the low half of 0xA7. word6 is 0x1234 from 0x34, 0x12 with the
// low byte first, while dword8 is 0x01020304 with the high byte first. byte16_zero is 0 there
// because byte 16 holds 0x05; in the 16-byte frame byte 16 is missing and byte16_zero is 1.
const Decode kArcInfo = [](Device d) {
    const auto r = get_in_time(VXP10Command::ble_arc_read_pairing_info(d, 1));
    return "byte14=" + u(r.byte14) + " nibble5=" + u(r.nibble5) + " word6=" + u(r.word6) +
           " byte15=" + u(r.byte15) + " byte16_zero=" + u(r.byte16_zero) +
           " dword8=" + u(r.dword8) + " byte12=" + u(r.byte12) + " byte13=" + u(r.byte13);
};
// control is 1 for both 0x03 and 0x01 in byte 4. A five-byte answer gives zeros for byte6 and
// byte7, not the 30 and 1 that a null device gets.
const Decode kDfu = [](Device d) {
    const auto r = get_in_time(VXP10Command::read_dfu_control(d));
    return "control=" + u(r.control) + " byte6=" + u(r.byte6) + " byte7=" + u(r.byte7);
};
// word7 is 0x0102 from bytes 7 and 8 with the high byte first. tail is always five bytes, 9 to 13:
// the long answer's 0x08 is dropped, and a ten-byte answer pads 03 with four zeros.
const Decode kFirmware = [](Device d) {
    const auto r = get_in_time(VXP10Command::read_receiver_firmware_info(d, 2));
    return "page=" + u(r.page) + " byte5=" + u(r.byte5) + " byte6=" + u(r.byte6) +
           " word7=" + u(r.word7) + " tail=" + hex(r.tail);
};
// fb yields the bytes from index 4 up to the first zero, or to the end when there is no zero, and
// nothing when the answer is shorter than its header.
const Decode kFb = [](Device d) {
    return hex(get_in_time(VXP10Command::read_register_fb_async(d)));
};
// Only the low byte of parse counts, so 0x100 acts like 0 and leaves the entries unread. A missing
// truncated tag is printed as "none".
Decode software_info(int parse) {
    return [parse](Device d) {
        const auto r = get_in_time(VXP10Command::read_software_extra_information_async(d, parse));
        std::string text = "bytes=" + hex(r.bytes) + " entries=";
        for (const auto& e : r.entries) {
            text += u(e.tag) + ":" + u(e.value) + ",";
        }
        return text + " truncated=" + (r.truncated_tag ? u(*r.truncated_tag) : "none");
    };
}
// The name is read for slot 0. Byte 5 is its length and the characters start at byte 6.
// total_length stays 0 on this path.
const Decode kName = [](Device d) {
    const auto r = get_in_time(VXP10Command::read_receiver_paired_device_name(d, 0, 0));
    return "name=" + hex(r.name) + " total=" + u(static_cast<std::uint32_t>(r.total_length));
};

struct DecodeCase {
    std::string name;
    Decode decode;
    Bytes answer;
    std::string record;
};

std::ostream& operator<<(std::ostream& out, const DecodeCase& c) {
    return out << c.name;
}

// Long answers are padded to 20 bytes, so any trailing bytes a row leaves out are zero.
Bytes long_answer(Bytes head) {
    return padded(std::move(head), 20);
}

// In fc_truncated, seven entries of tag 0x10 with one byte each fill bytes 4 to 17. That leaves
// 0xE1 at byte 18 with only 0x12 at byte 19, too few for its value, so 0xE1 is reported as
// truncated and no eighth entry is made. In fc_one_byte_short, 0x80 needs two bytes but has one.
// The name rows show that a page holds at most 14 characters, bytes 6 to 19: a length of 20 keeps
// "a" to "n" and drops "XYZ", while a length of 9 with two characters is zero-filled.
std::vector<DecodeCase> decode_cases() {
    const Bytes fc_entries =
        long_answer({0x11, 0xFF, 0x83, 0xFC, 0x05, 0x2A, 0x81, 0x01, 0xF4, 0xC3, 0x00, 0x00, 0x10});
    const Bytes fc_truncated{0x11, 0xFF, 0x83, 0xFC, 0x10, 0x01, 0x10, 0x02, 0x10, 0x03,
                             0x10, 0x04, 0x10, 0x05, 0x10, 0x06, 0x10, 0x07, 0xE1, 0x12};
    // A two-byte value whose second byte would be the first past the answer.
    const Bytes fc_one_byte_short{0x11, 0xFF, 0x83, 0xFC, 0x10, 0x01, 0x10, 0x02, 0x10, 0x03,
                                  0x10, 0x04, 0x10, 0x05, 0x10, 0x06, 0x10, 0x07, 0x80, 0x12};
    return {
        {"connection state",
         kConnectionState,
         {0x10, 0xFF, 0x81, 0x02, 0x00, 0x05, 0x06},
         "count=5 byte6=6"},
        {"connection state, five bytes read as zero-padded",
         kConnectionState,
         {0x10, 0xFF, 0x81, 0x02, 0x09},
         "count=0 byte6=0"},
        {"pairing info", kPairingInfo,
         long_answer({0x11, 0xFF, 0x83, 0xB5, 0x22, 0x00, 0x00, 0x12, 0x34, 0x56, 0x00, 0x78}),
         "byte11=78 byte9=56 word7=1234"},
        {"pairing info, a short frame reads as zeros",
         kPairingInfo,
         {0x10, 0xFF, 0x83, 0xB5, 0x22, 0x00, 0x00},
         "byte11=0 byte9=0 word7=0"},
        {"arc pairing info", kArcInfo,
         long_answer({0x11, 0xFF, 0x83, 0xB5, 0x52, 0xA7, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x0C,
                      0x0D, 0x0E, 0x0F, 0x05}),
         "byte14=E nibble5=7 word6=1234 byte15=F byte16_zero=0 dword8=1020304 byte12=C "
         "byte13=D"},
        {"arc pairing info cut before byte 16",
         kArcInfo,
         {0x11, 0xFF, 0x83, 0xB5, 0x52, 0x01, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x09},
         "byte14=0 nibble5=1 word6=0 byte15=9 byte16_zero=1 dword8=0 byte12=0 byte13=0"},
        {"dfu control", kDfu, long_answer({0x11, 0xFF, 0x83, 0xF5, 0x03, 0x00, 0x2D, 0x00}),
         "control=1 byte6=2D byte7=0"},
        {"dfu control, a short answer zeroes the defaults",
         kDfu,
         {0x10, 0xFF, 0x83, 0xF5, 0x01},
         "control=1 byte6=0 byte7=0"},
        {"firmware info", kFirmware,
         long_answer({0x11, 0xFF, 0x83, 0xF4, 0x02, 0x0A, 0x0B, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06,
                      0x07, 0x08}),
         "page=2 byte5=A byte6=B word7=102 tail=0304050607"},
        {"firmware info, answer ends inside the tail",
         kFirmware,
         {0x11, 0xFF, 0x83, 0xF4, 0x02, 0x0A, 0x0B, 0x01, 0x02, 0x03},
         "page=2 byte5=A byte6=B word7=102 tail=0300000000"},
        {"fb up to the first zero", kFb,
         long_answer({0x11, 0xFF, 0x83, 0xFB, 0x41, 0x42, 0x00, 0x43}), "4142"},
        {"fb without a zero", kFb, {0x10, 0xFF, 0x83, 0xFB, 0x41, 0x42, 0x43}, "414243"},
        {"fb shorter than its header", kFb, {0x10, 0xFF, 0x83}, ""},
        {"fc entries", software_info(1), fc_entries,
         "bytes=052A8101F4C300001000000000000000 entries=5:2A,81:1F4,C3:10, truncated=none"},
        {"fc value running past the end", software_info(1), fc_truncated,
         "bytes=1001100210031004100510061007E112 entries=10:1,10:2,10:3,10:4,10:5,10:6,10:7, "
         "truncated=E1"},
        {"fc value running one byte past the end", software_info(1), fc_one_byte_short,
         "bytes=10011002100310041005100610078012 entries=10:1,10:2,10:3,10:4,10:5,10:6,10:7, "
         "truncated=80"},
        {"fc not parsed", software_info(0), fc_entries,
         "bytes=052A8101F4C300001000000000000000 entries= truncated=none"},
        {"fc parse flag in the low byte only", software_info(0x100), fc_entries,
         "bytes=052A8101F4C300001000000000000000 entries= truncated=none"},
        {"name", kName, long_answer({0x11, 0xFF, 0x83, 0xB5, 0x40, 0x03, 'A', 'B', 'C', 'D'}),
         "name=414243 total=0"},
        {"name whose length claims more than the page holds",
         kName,
         {0x11, 0xFF, 0x83, 0xB5, 0x40, 0x14, 'a', 'b', 'c', 'd', 'e', 'f',
          'g',  'h',  'i',  'j',  'k',  'l',  'm', 'n', 'X', 'Y', 'Z'},
         "name=6162636465666768696A6B6C6D6E total=0"},
        {"name whose length claims more than the answer carries",
         kName,
         {0x11, 0xFF, 0x83, 0xB5, 0x40, 0x09, 'a', 'b'},
         "name=616200000000000000 total=0"},
        {"name of length 0", kName, long_answer({0x11, 0xFF, 0x83, 0xB5, 0x40, 0x00, 'A'}),
         "name= total=0"},
    };
}

class DecodeTable : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTable, GivesTheRecord) {
    const DecodeCase& c = GetParam();
    auto device = CommandDevice::create();
    // Each row gets a fresh device scripted with its single answer.
    device->script(FakeOutcome::frame(c.answer));
    EXPECT_EQ(c.decode(device), c.record);
}

// Names are made valid test names the same way as the answer table's, letters and digits kept and
// everything else an underscore.
INSTANTIATE_TEST_SUITE_P(VXP10Command, DecodeTable, ::testing::ValuesIn(decode_cases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

// These are the same refusals as the synchronous fc read: an empty answer is NoResponse, nineteen
// bytes is too short, and another register is invalid.
TEST(VXP10CommandDecoding, SoftwareExtraInformationRefusesWrongAnswers) {
    struct Row {
        Bytes answer;
        ErrorCode code;
    };
    const std::vector<Row> rows{
        {{}, ErrorCode::NoResponse},
        {padded({0x11, 0xFF, 0x83, 0xFC}, 19), ErrorCode::CommandResponseTooShort},
        {padded({0x11, 0xFF, 0x83, 0xFB}, 20), ErrorCode::CommandResponseInvalid},
    };
    for (const Row& row : rows) {
        auto device = CommandDevice::create();
        device->script(FakeOutcome::frame(row.answer));
        EXPECT_EQ(code_of(VXP10Command::read_software_extra_information_async(device, 1)), row.code)
            << row.answer.size() << " bytes";
    }
}

TEST(VXP10CommandDecoding, ARequestFailurePassesThroughUnchanged) {
    const std::vector<std::function<ErrorCode(Device)>> commands{
        [](Device d) { return code_of(VXP10Command::read_receiver_connection_state(d)); },
        [](Device d) { return code_of(VXP10Command::set_receiver_connection_state(d, 1)); },
        [](Device d) { return code_of(VXP10Command::read_pairing_info(d, 0)); },
        [](Device d) { return code_of(VXP10Command::ble_arc_read_pairing_info(d, 0)); },
        [](Device d) { return code_of(VXP10Command::read_dfu_control(d)); },
        [](Device d) { return code_of(VXP10Command::read_receiver_firmware_info(d, 0)); },
        [](Device d) { return code_of(VXP10Command::read_software_extra_information_async(d, 1)); },
        [](Device d) { return code_of(VXP10Command::read_register_fb_async(d)); },
        [](Device d) { return code_of(VXP10Command::read_receiver_paired_device_name(d, 0, 0)); },
        [](Device d) {
            return code_of(
                VXP10Command::short_register_bit_operation_async(d, 0, 1, 0, 0, 0, 0, 0));
        },
    };
    // The index in the message names the read whose code came out changed.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        auto device = CommandDevice::create();
        device->script(FakeOutcome::failure(ErrorCode::Vxp10UnknownDevice));
        EXPECT_EQ(commands[i](device), ErrorCode::Vxp10UnknownDevice) << "command " << i;
    }
}

// The scripted outcomes are used in order: the read answers first, then the write fails. The
// write's Busy code ends the operation, and the two frames show the write was sent.
TEST(VXP10CommandDecoding, AFailedWriteOfTheBitOperationFailsIt) {
    auto device = CommandDevice::create();
    device->script(FakeOutcome::frame({0x10, 0xFF, 0x81, 0x00, 0, 0, 0}));
    device->script(FakeOutcome::failure(ErrorCode::Vxp10Busy));
    EXPECT_EQ(
        code_of(VXP10Command::short_register_bit_operation_async(device, 0, 0, 1, 0, 0, 0, 0)),
        ErrorCode::Vxp10Busy);
    EXPECT_EQ(device->frames().size(), 2u);
}

// A kind-0 receiver that holds `name` for slot 0, answering each name part
// from it, with part `failing` (if any) failing.
std::shared_ptr<CommandDevice> kind0_receiver(std::string name, std::uint8_t total,
                                              int failing = 0) {
    // The responder builds every answer from the part byte of the request. Part 1 puts total in
    // byte 6 and 13 characters from byte 7. Part n from 2 on carries 14 characters from byte 6,
    // starting at name offset 13 + (n - 2) * 14, so part 3 starts at 27. Positions past the name
    // stay zero. The default failing of 0 matches none of the parts these tests ask for.
    auto device = CommandDevice::create(true, FakeDevice::ExecutorKind::JobQueue);
    device->set_responder([name, total, failing](const RecordedRequest& r) {
        const int part = r.frame[5];
        if (part == failing) {
            return FakeOutcome::failure(ErrorCode::Vxp10ResourceError);
        }
        // The answer repeats the request's page byte.
        Bytes answer = padded({0x11, 0xFF, 0x83, 0xB5, r.frame[4], static_cast<Byte>(part)}, 20);
        std::size_t from = 0, at = 6, count = 14;
        if (part == 1) {
            answer[6] = total;
            at = 7;
            count = 13;
        } else {
            from = 13 + (static_cast<std::size_t>(part) - 2) * 14;
        }
        for (std::size_t i = 0; i < count && from + i < name.size(); ++i) {
            answer[at + i] = static_cast<Byte>(name[from + i]);
        }
        return FakeOutcome::frame(answer);
    });
    return device;
}

// This lists the part byte of each frame sent, in the order sent.
std::vector<int> parts_asked(const std::shared_ptr<CommandDevice>& device) {
    std::vector<int> parts;
    for (const auto& frame : device->frames()) {
        parts.push_back(frame[5]);
    }
    return parts;
}

// The 30 characters come from part 1's 13, part 2's 14 and 3 of part 3's; the "l and more" sent
// beyond that is cut off by total.
TEST(VXP10CommandDecoding, AKindZeroNameIsAssembledFromItsParts) {
    const std::string thirty = "Simulated Wireless Racing Whee"; // 30 characters
    auto device = kind0_receiver(thirty + "l and more", 30);
    const auto name = get_in_time(VXP10Command::read_receiver_paired_device_name(device, 0, 0));
    EXPECT_EQ(name.name, thirty);
    EXPECT_EQ(name.total_length, 30);
    EXPECT_EQ(parts_asked(device), (std::vector<int>{1, 2, 3}));
}

// A total of 10 fits within part 1's 13 characters, so no further part is asked. A total of 0
// gives an empty name.
TEST(VXP10CommandDecoding, AKindZeroNameShorterThanPartOneNeedsNoFurtherPart) {
    auto device = kind0_receiver("Pedals and more", 10);
    const auto name = get_in_time(VXP10Command::read_receiver_paired_device_name(device, 0, 0));
    EXPECT_EQ(name.name, "Pedals and");
    EXPECT_EQ(parts_asked(device), (std::vector<int>{1}));

    auto none = kind0_receiver("Pedals", 0);
    const auto empty = get_in_time(VXP10Command::read_receiver_paired_device_name(none, 0, 0));
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.total_length, 0);
}

// Parts 1 to 3 cover 13 + 14 + 14 = 41 positions, enough for the announced 40, so three parts are
// asked. The 24 positions past the 16 characters come back as zero bytes.
TEST(VXP10CommandDecoding, AKindZeroNameLongerThanItsPartsIsZeroFilled) {
    // The receiver announces 40 bytes but its parts carry 16 characters.
    auto device = kind0_receiver("Sixteen chars ok", 40);
    const auto name = get_in_time(VXP10Command::read_receiver_paired_device_name(device, 0, 0));
    EXPECT_EQ(name.name, std::string("Sixteen chars ok") + std::string(24, '\0'));
    EXPECT_EQ(parts_asked(device), (std::vector<int>{1, 2, 3}));
}

// Part 3 fails, so the whole read returns its code instead of a partial name.
TEST(VXP10CommandDecoding, AFailingPartFailsTheWholeKindZeroName) {
    auto device = kind0_receiver(std::string(30, 'n'), 30, 3);
    EXPECT_EQ(code_of(VXP10Command::read_receiver_paired_device_name(device, 0, 0)),
              ErrorCode::Vxp10ResourceError);
}

} // namespace
} // namespace ffbtest::receiver
