// How the synchronous register commands judge an answer: its length, the
// register it names, a failed request, no answer at all; what they hand out
// of a good answer; and the null device.
#include "tests/portix/receiver/CommandHarness.hpp"

#include "receiver/VXP10Command.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace ffbtest::receiver {
namespace {

using portix::VXP10Command;
using Device = std::shared_ptr<portix::IDevice>;
using Command = std::function<bool(Device)>;

// Runs each synchronous register command of VXP10Command against a scripted fake device and checks
// both its boolean result and the thread's last error code. Rows of AnswerCase pair a command with
// one scripted outcome and the expected result and code; a parameterized fixture runs them, and
// the row names become test names. The separate tests check what good answers write into out
// parameters and that a refused answer leaves those parameters untouched. They also check that a
// null device fails every synchronous command with one code and detail text, while the
// asynchronous reads still hand back futures that are already ready.
struct AnswerCase {
    std::string name;
    Command command;
    FakeOutcome outcome;
    bool result;
    ErrorCode code; // the thread's last error afterwards
};

// gtest uses this to print a failing row by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const AnswerCase& c) {
    return out << c.name;
}

// Each command is a lambda with fixed arguments, so that several rows can share it.
const Command kUnpair = [](Device d) { return VXP10Command::unpair_device(d, 2); };
const Command kF0 = [](Device d) { return VXP10Command::set_device_register_f0(d, 3, 1, 2, 4); };
const Command kSetF9 = [](Device d) { return VXP10Command::set_register_f9(d, 5); };
// b3 counts as a success only when it hands back bytes.
const Command kReadB3 = [](Device d) { return !VXP10Command::read_register_b3(d).empty(); };
// Only the raw bytes are asked for; the entries and truncation outs are null.
const Command kReadFc = [](Device d) {
    std::vector<Byte> bytes;
    return VXP10Command::read_software_extra_information(d, &bytes, nullptr, nullptr);
};
// The address is given as text; the row for this command checks only the length of the answer.
const Command kArcPair = [](Device d) {
    return VXP10Command::ble_arc_pair(d, "AA:BB:CC:DD:EE:FF", 0, 0);
};

// The fake device answers the next request with this exact frame.
FakeOutcome answer(Bytes bytes) {
    return FakeOutcome::frame(std::move(bytes));
}

// The next request fails with this code, with no frame at all.
FakeOutcome failed(ErrorCode code) {
    return FakeOutcome::failure(code);
}

// Rows are grouped by rule. The length rule wants seven bytes and keeps a failed request's code;
// an empty answer is refused with the code left at Success. f0 counts no answer as success but
// leaves NoResponse as the last error. The echo rule also wants the register back and turns any
// failed request into NoResponse. b3 needs ten bytes. fc needs twenty bytes and register 0xFC, and
// an empty answer gives NoResponse.
std::vector<AnswerCase> answer_cases() {
    const Bytes unpair_echo{0x10, 0xFF, 0x80, 0xB2, 0x03, 0x02, 0x00};
    const Bytes f9_echo{0x10, 0xFF, 0x80, 0xF9, 0x05, 0x00, 0x00};
    return {
        {"length rule: seven bytes", kUnpair, answer(unpair_echo), true, ErrorCode::Success},
        {"length rule: six bytes", kUnpair, answer({0x10, 0xFF, 0x80, 0xB2, 0x03, 0x02}), false,
         ErrorCode::CommandResponseTooShort},
        {"length rule: one byte", kUnpair, answer({0x10}), false,
         ErrorCode::CommandResponseTooShort},
        {"length rule: the request's failure stays", kUnpair, failed(ErrorCode::DeviceRemoved),
         false, ErrorCode::DeviceRemoved},
        {"length rule: an empty answer", kUnpair, answer({}), false, ErrorCode::Success},
        {"long set, length rule: six bytes", kArcPair, answer({0x10, 0xFF, 0x82, 0xC1, 0, 0}),
         false, ErrorCode::CommandResponseTooShort},
        {"f0: no answer is success", kF0, failed(ErrorCode::NoResponse), true,
         ErrorCode::NoResponse},
        {"f0: six bytes", kF0, answer({0x10, 0x03, 0x80, 0xF0, 1, 2}), false,
         ErrorCode::CommandResponseTooShort},
        {"f0: seven bytes", kF0, answer({0x10, 0x03, 0x80, 0xF0, 1, 2, 4}), true,
         ErrorCode::Success},
        {"echo rule: the register echoed", kSetF9, answer(f9_echo), true, ErrorCode::Success},
        {"echo rule: another register", kSetF9, answer({0x10, 0xFF, 0x80, 0xF8, 0x05, 0, 0}), false,
         ErrorCode::CommandResponseInvalid},
        {"echo rule: no answer replaces the request's code", kSetF9,
         failed(ErrorCode::DeviceRemoved), false, ErrorCode::NoResponse},
        {"echo rule: six bytes", kSetF9, answer({0x10, 0xFF, 0x80, 0xF9, 0x05, 0}), false,
         ErrorCode::CommandResponseTooShort},
        {"b3: nine bytes", kReadB3, answer({0x11, 0xFF, 0x83, 0xB3, 1, 2, 3, 4, 5}), false,
         ErrorCode::CommandResponseTooShort},
        {"b3: ten bytes", kReadB3, answer({0x11, 0xFF, 0x83, 0xB3, 1, 2, 3, 4, 5, 6}), true,
         ErrorCode::Success},
        {"b3: the request's failure stays", kReadB3, failed(ErrorCode::Vxp10Busy), false,
         ErrorCode::Vxp10Busy},
        {"fc: the request's failure stays", kReadFc, failed(ErrorCode::DeviceRemoved), false,
         ErrorCode::DeviceRemoved},
        {"fc: nineteen bytes", kReadFc, answer(padded({0x11, 0xFF, 0x83, 0xFC}, 19)), false,
         ErrorCode::CommandResponseTooShort},
        {"fc: another register", kReadFc, answer(padded({0x11, 0xFF, 0x83, 0xFB}, 20)), false,
         ErrorCode::CommandResponseInvalid},
        {"fc: an empty answer", kReadFc, answer({}), false, ErrorCode::NoResponse},
        {"fc: twenty bytes", kReadFc, answer(padded({0x11, 0xFF, 0x83, 0xFC}, 20)), true,
         ErrorCode::Success},
    };
}

class AnswerTable : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTable, JudgesTheAnswer) {
    const AnswerCase& c = GetParam();
    // A fresh device per row keeps scripted outcomes from leaking between rows.
    auto device = CommandDevice::create();
    device->script(c.outcome);
    EXPECT_EQ(c.command(device), c.result);
    // The code is read right after the call, on the same thread.
    EXPECT_EQ(last_code(), c.code);
}

// Every character that is not a letter or digit becomes an underscore, since those are the only
// characters these test names may hold besides underscores. For example, "f0: six bytes" becomes
// "f0__six_bytes". The cast keeps isalnum defined for negative chars.
INSTANTIATE_TEST_SUITE_P(VXP10Command, AnswerTable, ::testing::ValuesIn(answer_cases()),
                         [](const auto& info) {
                             std::string name;
                             for (const char ch : info.param.name) {
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             }
                             return name;
                         });

TEST(VXP10CommandAnswers, GoodAnswersFillTheOuts) {
    auto device = CommandDevice::create();
    // b3 hands out the six bytes after the four-byte header, 1 to 6, and drops the 7 and 8 that
    // follow.
    device->script(answer(padded({0x11, 0xFF, 0x83, 0xB3, 1, 2, 3, 4, 5, 6, 7, 8}, 20)));
    EXPECT_EQ(VXP10Command::read_register_b3(device), (std::vector<Byte>{1, 2, 3, 4, 5, 6}));

    // Starting at 99 shows that the fifth byte, 0x42, was written and not merely left in place; a
    // null out is accepted as well.
    std::uint32_t c0 = 99;
    device->script(answer({0x10, 0xFF, 0x81, 0xC0, 0x42, 0x43, 0x44}));
    EXPECT_TRUE(VXP10Command::read_register_c0(device, &c0));
    EXPECT_EQ(c0, 0x42u);
    device->script(answer({0x10, 0xFF, 0x81, 0xC0, 0x42, 0x43, 0x44}));
    EXPECT_TRUE(VXP10Command::read_register_c0(device, nullptr));

    Byte a = 0, b = 0, c = 0;
    device->script(answer({0x10, 0xFF, 0x81, 0xF9, 0x0A, 0x0B, 0x0C}));
    EXPECT_TRUE(VXP10Command::read_register_f9(device, &a, &b, &c));
    EXPECT_EQ((std::vector<Byte>{a, b, c}), (std::vector<Byte>{0x0A, 0x0B, 0x0C}));

    Byte status = 0;
    // The status is the answer's fifth byte.
    device->script(answer({0x10, 0xFF, 0x82, 0xF7, 0x5A, 0, 0}));
    EXPECT_TRUE(VXP10Command::set_long_register_f7(device, {1}, &status));
    EXPECT_EQ(status, 0x5A);
}

TEST(VXP10CommandAnswers, OutsStayUntouchedOnARefusedAnswer) {
    auto device = CommandDevice::create();
    Byte a = 7, b = 7, c = 7;
    // The answer names 0xF8 instead of 0xF9, so the read is refused and the three sevens survive.
    device->script(answer({0x10, 0xFF, 0x81, 0xF8, 0x0A, 0x0B, 0x0C}));
    EXPECT_FALSE(VXP10Command::read_register_f9(device, &a, &b, &c));
    EXPECT_EQ((std::vector<Byte>{a, b, c}), (std::vector<Byte>{7, 7, 7}));
}

TEST(VXP10CommandAnswers, SoftwareExtraInformationParsesOnlyWhenEntriesAreAsked) {
    // After the header come 16 bytes. Here they read as entries 0x05 with one byte 0x2A, 0x81 with
    // the two bytes 0x01F4 high byte first, and 0xC3 with 0x00, 0x00, 0x10, giving 0x10.
    const Bytes fc =
        padded({0x11, 0xFF, 0x83, 0xFC, 0x05, 0x2A, 0x81, 0x01, 0xF4, 0xC3, 0x00, 0x00, 0x10}, 20);
    auto device = CommandDevice::create();
    device->script(answer(fc));
    std::vector<Byte> bytes;
    std::vector<VXP10Command::SoftwareExtraInformation::Entry> entries;
    // truncated starts set so that the check proves the command clears it when no value runs past
    // the end.
    std::optional<Byte> truncated = Byte{1};
    ASSERT_TRUE(
        VXP10Command::read_software_extra_information(device, &bytes, &entries, &truncated));
    EXPECT_EQ(bytes, Bytes(fc.begin() + 4, fc.end()));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].tag, 0x81);
    EXPECT_EQ(entries[1].value, 0x01F4u);
    EXPECT_EQ(entries[2].value, 0x10u);
    EXPECT_FALSE(truncated.has_value());

    // Even with entries not asked for, bytes are filled and truncated is cleared. bytes is emptied
    // first so that the count of 16 reflects this call alone.
    device->script(answer(fc));
    std::optional<Byte> still = Byte{1};
    bytes.clear();
    EXPECT_TRUE(VXP10Command::read_software_extra_information(device, &bytes, nullptr, &still));
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_FALSE(still.has_value());
}

TEST(VXP10CommandAnswers, ANullDeviceSendsNothing) {
    // Every synchronous command refuses a null device with Vxp10InvalidParamValue and the same
    // detail text.
    const std::vector<std::pair<std::string, Command>> commands{
        {"b2_1", [](Device d) { return VXP10Command::set_register_b2_1(d); }},
        {"unpair", kUnpair},
        {"read_b3", kReadB3},
        {"read_c0", [](Device d) { return VXP10Command::read_register_c0(d, nullptr); }},
        {"set_c0", [](Device d) { return VXP10Command::set_register_c0(d, 1, 2); }},
        {"arc_pair", kArcPair},
        {"arc_command_2", [](Device d) { return VXP10Command::ble_arc_command_2(d); }},
        {"arc_unpair", [](Device d) { return VXP10Command::ble_arc_unpair_device(d, 1); }},
        {"f0", kF0},
        {"f7",
         [](Device d) {
             // f7 and read_f9 get real out pointers, so the device is the only null they receive.
             Byte out = 0;
             return VXP10Command::set_long_register_f7(d, {}, &out);
         }},
        {"read_f9",
         [](Device d) {
             Byte a = 0, b = 0, c = 0;
             return VXP10Command::read_register_f9(d, &a, &b, &c);
         }},
        {"set_f9", kSetF9},
        {"set_fa", [](Device d) { return VXP10Command::set_register_fa(d, 1); }},
        {"fc", kReadFc},
    };
    for (const auto& [name, command] : commands) {
        // Resetting to Success before each command keeps a code left by the previous command from
        // passing the check.
        portix::set_last_error(ErrorCode::Success, nullptr, 0);
        EXPECT_FALSE(command(nullptr)) << name;
        EXPECT_EQ(last_code(), ErrorCode::Vxp10InvalidParamValue) << name;
        EXPECT_EQ(last_detail(), "null device pointer passed to VXP10Command!") << name;
    }
}

// The asynchronous reads set the same code but name themselves in the detail. Instead of failing,
// they return ready futures holding defaults: zeroed pairing info, dfu control off with 30 and 1,
// a set that reports Success, and an empty fb. Only fb uses the generic detail text.
TEST(VXP10CommandAnswers, ANullDeviceGivesReadyDefaultsToTheAsyncReads) {
    auto pairing = VXP10Command::read_pairing_info(nullptr, 1);
    EXPECT_EQ(last_code(), ErrorCode::Vxp10InvalidParamValue);
    EXPECT_EQ(last_detail(), "null device pointer passed to VXP10Command::read_pairing_info!");
    ASSERT_TRUE(pairing.is_ready());
    const portix::PairingInfo info = get_in_time(pairing);
    // The sum checks that all three fields are zero in one comparison.
    EXPECT_EQ(info.byte9 + info.byte11 + info.word7, 0u);

    auto dfu = VXP10Command::read_dfu_control(nullptr);
    EXPECT_EQ(last_detail(), "null device pointer passed to VXP10Command::read_dfu_control!");
    ASSERT_TRUE(dfu.is_ready());
    const auto control = get_in_time(dfu);
    EXPECT_FALSE(control.control);
    EXPECT_EQ(control.byte6, 30u);
    EXPECT_EQ(control.byte7, 1u);

    auto set = VXP10Command::set_dfu_control(nullptr, 1, {});
    EXPECT_EQ(last_detail(), "null device pointer passed to VXP10Command::set_dfu_control!");
    // The future reports Success even though the last error holds the parameter code.
    EXPECT_EQ(code_of(std::move(set)), ErrorCode::Success);

    auto fb = VXP10Command::read_register_fb_async(nullptr);
    EXPECT_EQ(last_detail(), "null device pointer passed to VXP10Command!");
    ASSERT_TRUE(fb.is_ready());
    EXPECT_TRUE(get_in_time(fb).empty());
}

} // namespace
} // namespace ffbtest::receiver
