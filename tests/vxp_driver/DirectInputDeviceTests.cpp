/*
 * Tests the DirectInput device object that turns escapes, gain and actuator changes into calls on
 * the wheel thread. The fixture starts the driver thread with a wheel whose answers the tests set
 * and whose calls go to a log. It then makes a device bound to that thread. Escapes are built as
 * DIEFFESCAPE blocks over byte payloads. Posted operations are checked in the log after draining
 * the thread; queries are answered at once from the wheel's configured values. A device made with
 * an empty thread pointer shows what still works without a thread.
 */
#include "tests/support/EscapeTestSupport.hpp"
#include "tests/vxp_driver/DriverThreadFixture.hpp"
#include "vxp_driver/directinput/DirectInputDevice.hpp"

#include <cstring>
#include <string>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Norv::DirectInput::Device;
using Norv::DirectInput::DeviceInfo;
using Norv::Wheel::EscapeCommands;
using Norv::Wheel::native_escape_layout;
using support::Payload;
using Strings = std::vector<std::string>;

// Escape command numbers as the device dispatches them; command 1 has no handler.
constexpr DWORD RpmCommand = 0;
constexpr DWORD LedConfigCommand = 2;
constexpr DWORD LedCapsCommand = 3;
constexpr DWORD DisplayCommand = 4;
constexpr DWORD ApertureCommand = 5;

// Sets only the external id and the interface path; every other identity field keeps its default.
DeviceInfo identity(DWORD external_id, const wchar_t* path) {
    DeviceInfo info;
    info.external_id = external_id;
    info.interface_path = path;
    return info;
}

class DirectInputDevice : public DriverThreadFixture {
protected:
    void SetUp() override {
        make_and_start();
        device = std::make_shared<Device>(kSerial, identity(1, L"\\\\?\\hid#wheel"), thread);
    }

    // The bytes are kept in the member input so the buffer the block points to stays valid through
    // the call. The result is the device's own escape result.
    bool escape(DWORD command, const Payload& payload, void* out = nullptr, DWORD out_size = 0) {
        input = payload.bytes();
        DIEFFESCAPE block{};
        block.dwSize = sizeof block;
        block.dwCommand = command;
        block.lpvInBuffer = input.data();
        block.cbInBuffer = static_cast<DWORD>(input.size());
        block.lpvOutBuffer = out;
        block.cbOutBuffer = out_size;
        return device->escape(&block);
    }
    // Display escapes carry their sub-command in the byte at offset 8 of a 64-byte payload.
    bool display(std::uint8_t sub_command, void* out = nullptr, DWORD out_size = 0) {
        return escape(DisplayCommand, Payload(64).put<std::uint8_t>(8, sub_command), out, out_size);
    }
    // Drains first so that every posted call has reached the log.
    Strings handled() {
        drain();
        return log->calls();
    }

    std::shared_ptr<Device> device;
    std::vector<std::uint8_t> input;
};

// Draining after each change keeps equal gain messages from being merged. Switching actuators off
// posts gain 0 but keeps 7500 stored. Switching on posts 10000, since no gain had been set yet.
TEST_F(DirectInputDevice, GainAndActuatorsReachTheWheel) {
    // Each change is handled before the next, so equal gains do not coalesce.
    device->set_actuators(false);
    drain();
    device->set_actuators(true);
    drain();
    device->set_gain(7500);
    drain();
    device->set_actuators(false);
    EXPECT_EQ(device->gain(), 7500u) << "switching off keeps the stored gain";
    EXPECT_FALSE(device->actuators_on());
    EXPECT_EQ(handled(), (Strings{"setGlobalGain(0)", "setGlobalGain(10000)", "setGlobalGain(7500)",
                                  "setGlobalGain(0)"}));
}

// The RPM floats sit at offsets 8, 12 and 16. The LED escape holds a count and a byte at 8 and 9
// and, at 12, a pointer to the three-entry array in the native layout. The aperture double at
// offset 12 is logged as a whole number: 900.7 logs 900 and -0.5 logs 0.
TEST_F(DirectInputDevice, PostingEscapesReachTheWheel) {
    const std::uint32_t leds[] = {7, 8, 9};
    struct Case {
        DWORD command;
        Payload payload;
        std::string call;
    };
    const Case cases[] = {
        {RpmCommand, Payload(20).put<float>(8, 4000.5f).put<float>(12, 3000).put<float>(16, 7000),
         "playLeds(4000.5,3000,7000)"},
        {LedConfigCommand,
         Payload(32).put<std::uint8_t>(8, 2).put<std::uint8_t>(9, 3).word(
             12, native_escape_layout, support::address_of(leds)),
         "setLedsDirect(2,7,8,9)"},
        {ApertureCommand, Payload(20).put<double>(12, 900.7), "setWheelAperture(900)"},
        {ApertureCommand, Payload(20).put<double>(12, -0.5), "setWheelAperture(0)"},
        {DisplayCommand, Payload(64).put<std::uint8_t>(8, 1), "displaySetIdle()"},
        {DisplayCommand, Payload(64).put<std::uint8_t>(8, 13), "displaySetLayout(A)"},
        {DisplayCommand, Payload(64).put<std::uint8_t>(8, 14), "displaySetLayout(B)"},
        {DisplayCommand, Payload(64).put<std::uint8_t>(8, 15).put<float>(12, 0.5f),
         "displaySetLayout(C,0.500000)"},
        {DisplayCommand,
         Payload(160).put<std::uint8_t>(8, 22).inline_string(
             12 + 3 * support::string_object_size(native_escape_layout), native_escape_layout,
             "lap"),
         "displaySetLayout(J,lap)"},
    };
    Strings expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(escape(c.command, c.payload)) << c.call;
        expected.push_back(c.call);
    }
    EXPECT_EQ(handled(), expected);
}

// Queries run synchronously, so the log holds the calls without draining. Display sub-command 2
// asks for display support, 12 for layout J and 11 for layout I. Aperture sub-command 1 asks for
// the range as a double.
TEST_F(DirectInputDevice, QueriesAnswerFromTheWheel) {
    wheel->display = true;
    wheel->layout_supported = [](Norv::Portix::DisplayLayout layout) {
        return layout == Norv::Portix::DisplayLayout::J;
    };
    wheel->aperture = std::uint32_t{540};
    wheel->caps = EscapeCommands::LedCaps{15, 2};

    // Only answer[0] starts at 0xEE; each display query overwrites it with 1 or 0.
    std::uint8_t answer[16] = {0xEE};
    EXPECT_TRUE(display(2, answer, sizeof answer));
    EXPECT_EQ(answer[0], 1) << "display supported";
    EXPECT_TRUE(display(12, answer, sizeof answer));
    EXPECT_EQ(answer[0], 1) << "sub-command 12 asks for layout J";
    EXPECT_TRUE(display(11, answer, sizeof answer));
    EXPECT_EQ(answer[0], 0) << "layout I";

    double range = 0;
    EXPECT_TRUE(escape(ApertureCommand, Payload(20).put<std::uint8_t>(8, 1), &range, sizeof range));
    EXPECT_EQ(range, 540.0);

    std::uint8_t caps[2] = {};
    EXPECT_TRUE(escape(LedCapsCommand, Payload(8), caps, sizeof caps));
    EXPECT_EQ(caps[0], 15);
    EXPECT_EQ(caps[1], 2);

    const Strings calls = log->calls();
    EXPECT_EQ(calls, (Strings{"displayIsSupported()", "displayIsLayoutSupported(J)",
                              "displayIsLayoutSupported(I)", "getWheelAperture()", "ledCaps()"}));
}

// A null block, a command with no handler and a query the wheel cannot answer each make escape
// return false.
TEST_F(DirectInputDevice, ARefusedOrNullEscapeFails) {
    EXPECT_FALSE(device->escape(nullptr));
    EXPECT_FALSE(escape(1, Payload(64))) << "command 1 has no handler";
    // Text in place of a number makes the wheel report an error instead of a rotation range.
    wheel->aperture = std::string("no force feedback");
    double range = 0;
    EXPECT_FALSE(escape(ApertureCommand, Payload(20).put<std::uint8_t>(8, 1), &range, sizeof range))
        << "a wheel without a rotation range gives no answer";
}

// With an empty weak pointer there is no thread. The RPM escape still returns true but goes
// nowhere, the layout query returns true with a false answer, and the gain is kept on the device.
// The fixture's log stays empty.
TEST_F(DirectInputDevice, WithoutItsThreadPostsSucceedAndQueriesFail) {
    auto orphan = std::make_shared<Device>(kSerial, identity(1, L"p"), std::weak_ptr<Thread>());
    std::vector<std::uint8_t> rpm = Payload(20).bytes();
    DIEFFESCAPE block{};
    block.dwSize = sizeof block;
    block.dwCommand = RpmCommand;
    block.lpvInBuffer = rpm.data();
    block.cbInBuffer = static_cast<DWORD>(rpm.size());
    EXPECT_TRUE(orphan->escape(&block)) << "an RPM escape succeeds and posts nothing";

    std::vector<std::uint8_t> query = Payload(64).put<std::uint8_t>(8, 3).bytes();
    std::uint8_t answer = 0xEE;
    block.dwCommand = DisplayCommand;
    block.lpvInBuffer = query.data();
    block.cbInBuffer = static_cast<DWORD>(query.size());
    block.lpvOutBuffer = &answer;
    block.cbOutBuffer = 1;
    EXPECT_TRUE(orphan->escape(&block));
    EXPECT_EQ(answer, 0) << "a layout query answers false";

    orphan->set_gain(5000);
    EXPECT_EQ(orphan->gain(), 5000u);
    EXPECT_EQ(handled(), Strings{});
}

// Equality compares the serial number, the exact interface path (case included) and the instance
// GUID. The internal id and the DirectInput version are ignored.
TEST_F(DirectInputDevice, EqualityIgnoresVersionAndInternalId) {
    DeviceInfo info = identity(1, L"\\\\?\\hid#wheel");
    info.internal_id = 99;
    info.direct_input_version = 0x700;
    const Device same(kSerial, info, thread);
    EXPECT_TRUE(*device == same);

    const Device other_path(kSerial, identity(1, L"\\\\?\\HID#WHEEL"), thread);
    EXPECT_FALSE(*device == other_path) << "paths compare exactly";
    const Device other_serial(kSerial + 1, identity(1, L"\\\\?\\hid#wheel"), thread);
    EXPECT_FALSE(*device == other_serial);
    info.instance.Data1 = 1;
    const Device other_instance(kSerial, info, thread);
    EXPECT_FALSE(*device == other_instance);
}

} // namespace
} // namespace ffbtest::vxp
