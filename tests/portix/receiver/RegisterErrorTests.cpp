// Register commands through the device core's request path to a simulated
// receiver: the receiver's error replies become the Vxp10 codes, answers that
// belong to another request are not taken, and good answers are decoded.
#include "tests/portix/receiver/CommandHarness.hpp"
#include "tests/portix/receiver/ReceiverHarness.hpp"

#include "receiver/VXP10Command.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ffbtest::receiver {
namespace {

using portix::VXP10Command;

struct ErrorRow {
    std::uint8_t error_byte;
    ErrorCode code;
};

// Connect fail (4), busy (7) and resource error (9) are retried by the
// request path, which reports a device that keeps answering them as not
// responding; the other codes end the request at once.
const std::vector<ErrorRow> kErrorRows{
    {0, ErrorCode::Vxp10Success},
    {1, ErrorCode::Vxp10InvalidSubid},
    {2, ErrorCode::Vxp10InvalidAddress},
    {3, ErrorCode::Vxp10InvalidValue},
    {5, ErrorCode::Vxp10TooManyDevices},
    {6, ErrorCode::Vxp10AlreadyExists},
    {8, ErrorCode::Vxp10UnknownDevice},
    {10, ErrorCode::Vxp10RequestUnavailable},
    {11, ErrorCode::Vxp10InvalidParamValue},
    {12, ErrorCode::Vxp10WrongPinCode},
    {13, ErrorCode::Vxp10UnknownError},
    {0xFF, ErrorCode::Vxp10UnknownError},
};

using RegisterCommands = ReceiverHarness;

TEST_F(RegisterCommands, ErrorRepliesBecomeTheirCodes) {
    for (const ErrorRow& row : kErrorRows) {
        receiver->inject_register_error(0x80, 0xB2, row.error_byte);
        EXPECT_FALSE(VXP10Command::set_register_b2_1(device)) << int(row.error_byte);
        EXPECT_EQ(last_code(), row.code) << int(row.error_byte);
        EXPECT_EQ(portix::last_error_status().sys, row.error_byte) << int(row.error_byte);

        receiver->inject_register_error(0x83, 0xB5, row.error_byte);
        EXPECT_EQ(code_of(VXP10Command::read_pairing_info(device, 1)), row.code)
            << int(row.error_byte);
        receiver->clear_register_faults();
    }
}

TEST_F(RegisterCommands, AnErrorReplyFromIndexZeroAnswersTheReceiver) {
    receiver->inject_register_error(0x81, 0xC0, 3, 1, true);
    std::uint32_t out = 7;
    EXPECT_FALSE(VXP10Command::read_register_c0(device, &out));
    EXPECT_EQ(last_code(), ErrorCode::Vxp10InvalidValue);
    EXPECT_EQ(out, 7u);
}

TEST_F(RegisterCommands, AnswersOfAnotherRequestAreNotTaken) {
    // Another register, another page of a paged register, an error reply
    // about another register: none ends the request, which times out.
    receiver->inject_answer({0x10, 0xFF, 0x81, 0xF9}, {0x10, 0xFF, 0x81, 0xF8, 1, 2, 3}, 10);
    Byte a = 0, b = 0, c = 0;
    EXPECT_FALSE(VXP10Command::read_register_f9(device, &a, &b, &c));
    EXPECT_EQ(last_code(), ErrorCode::NoResponse);

    receiver->add_paired_device(1, {});
    receiver->inject_answer({0x10, 0xFF, 0x83, 0xB5, 0x21},
                            padded({0x11, 0xFF, 0x83, 0xB5, 0x22, 0, 0, 9, 9, 9, 9, 9}, 20), 10);
    EXPECT_EQ(code_of(VXP10Command::read_pairing_info(device, 1)), ErrorCode::NoResponse);

    receiver->inject_answer({0x10, 0xFF, 0x80, 0xB2}, {0x10, 0xFF, 0x8F, 0x80, 0xB3, 0x07, 0x00},
                            10);
    EXPECT_FALSE(VXP10Command::set_register_b2_1(device));
    EXPECT_EQ(last_code(), ErrorCode::NoResponse);
}

TEST_F(RegisterCommands, RecordsOfAPairedDeviceAreRead) {
    SimulatedReceiver::PairedDevice paired;
    paired.name = "Wireless Wheel";
    paired.pairing_info = {0x22, 0, 0, 0xAB, 0xCD, 0x5E, 0, 0x11};
    paired.ble_arc_info = {0x52, 0x03, 0x34, 0x12, 0xDE, 0xAD, 0xBE, 0xEF};
    receiver->add_paired_device(1, paired);
    receiver->add_paired_device(3, {});

    const auto state = get_in_time(VXP10Command::read_receiver_connection_state(device));
    EXPECT_EQ(state.device_count, 2u);

    const auto info = get_in_time(VXP10Command::read_pairing_info(device, 1));
    EXPECT_EQ(info.word7, 0xABCDu);
    EXPECT_EQ(info.byte9, 0x5Eu);
    EXPECT_EQ(info.byte11, 0x11u);

    const auto arc = get_in_time(VXP10Command::ble_arc_read_pairing_info(device, 1));
    EXPECT_EQ(arc.nibble5, 3u);
    EXPECT_EQ(arc.word6, 0x1234u);
    EXPECT_EQ(arc.dword8, 0xDEADBEEFu);

    EXPECT_EQ(get_in_time(VXP10Command::read_receiver_paired_device_name(device, 1, 0)).name,
              "Wireless Wheel");
    // An empty slot has no records.
    EXPECT_EQ(code_of(VXP10Command::read_pairing_info(device, 0)), ErrorCode::Vxp10UnknownDevice);
}

TEST_F(RegisterCommands, TheNotificationBitIsWrittenOnlyWhenMissing) {
    auto enable = [this] {
        return code_of(
            VXP10Command::short_register_bit_operation_async(device, 0x00, 0, 0x01, 0, 0, 0, 0));
    };
    receiver->set_short_register(0x00, {0x00, 0x08, 0x00});
    EXPECT_EQ(enable(), ErrorCode::Success);
    EXPECT_EQ(receiver->short_register(0x00), (std::array<std::uint8_t, 3>{0x00, 0x09, 0x00}));
    EXPECT_EQ(enable(), ErrorCode::Success);
    const auto frames = receiver->register_frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], (Bytes{0x10, 0xFF, 0x80, 0x00, 0x00, 0x09, 0x00}));
    EXPECT_EQ(frames[2][2], 0x81);
}

} // namespace
} // namespace ffbtest::receiver
