// LED control (0x1300) and LED state (0x18A1): LEDs by index, the state change
// that a newer one of the same LED supersedes while it waits, and 30 flags
// packed into five bytes.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/power_lighting/Feature1300LEDControl.hpp"
#include "features/power_lighting/Feature18A1LEDState.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using LedInfo = IFeature1300LEDControl::LedInfo;
using LedFlags = IFeature18A1LEDState::LedFlags;

// Both features share this index over one fake device in the Fixture.
constexpr std::uint8_t kIndex = 0x13;
// Expected SetLedState params: the LED index as one byte, then four values of two bytes each, high
// byte first: 0x1234 gives 0x12 0x34, 1 gives 0x00 0x01, 0 gives 0x00 0x00 and 0xFFFF gives 0xFF
// 0xFF.
const Bytes kStateParams{0x02, 0x12, 0x34, 0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF};

// A fresh fake device per test, with both features made at kIndex, so scripted replies and
// recorded frames do not carry over between cases.
struct Fixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature1300LEDControl> leds =
        device->make<Feature1300LEDControl>(0x1300, kIndex);
    std::shared_ptr<Feature18A1LEDState> flags = device->make<Feature18A1LEDState>(0x18A1, kIndex);
};

// Builds a LedFlags with only the listed flag numbers set; each number must be a valid position in
// flags.
LedFlags flags_set(std::initializer_list<int> on) {
    LedFlags f;
    for (const int n : on) {
        f.flags[static_cast<std::size_t>(n)] = true;
    }
    return f;
}

TEST(LedControlFeature, RequestFrames) {
    int i = 0;
    bool b = false;
    LedInfo info;
    // Only the low byte of the LED index is sent, so 300 goes out as 0x2C (300 - 256 = 44).
    // GetLedState and GetLedStateDetails share function 4, and the waiting, fire-and-forget and
    // async SetLedState all send the same function-5 frame.
    expect_frames<Feature1300LEDControl>(
        0x1300, kIndex,
        {
            {"GetLedCount",
             [&](auto& f) { return f.GetLedCount(&i); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"GetLedInfo(0)",
             [&](auto& f) { return f.GetLedInfo(0, &info); },
             {{}},
             {request_frame(kIndex, 1, {0x00})}},
            {"GetLedInfo(300): the low byte",
             [&](auto& f) { return f.GetLedInfo(300, &info); },
             {{}},
             {request_frame(kIndex, 1, {0x2C})}},
            {"GetControlFlag",
             [&](auto& f) { return f.GetControlFlag(&b); },
             {{}},
             {request_frame(kIndex, 2)}},
            {"SetControlFlag(true)",
             [](auto& f) { return f.SetControlFlag(true); },
             {{}},
             {request_frame(kIndex, 3, {0x01})}},
            {"SetControlFlag(false)",
             [](auto& f) { return f.SetControlFlag(false); },
             {{}},
             {request_frame(kIndex, 3, {0x00})}},
            {"GetLedState(3)",
             [&](auto& f) { return f.GetLedState(3, &i); },
             {{}},
             {request_frame(kIndex, 4, {0x03})}},
            {"GetLedStateDetails(3)",
             [&](auto& f) { return f.GetLedStateDetails(3, &i, &i, &b, &i); },
             {{}},
             {request_frame(kIndex, 4, {0x03})}},
            {"SetLedState(2, 0x1234, 1, 0, 0xFFFF)",
             [](auto& f) { return f.SetLedState(2, 0x1234, 1, 0, 0xFFFF, false); },
             {{}},
             {request_frame(kIndex, 5, kStateParams)}},
            {"SetLedState, fire and forget",
             [](auto& f) { return f.SetLedState(2, 0x1234, 1, 0, 0xFFFF, true); },
             {{}},
             {request_frame(kIndex, 5, kStateParams)}},
            {"SetLedStateAsync",
             [](auto& f) {
                 // Waits on the future so the frame has been sent before the case checks it.
                 get_in_time(f.SetLedStateAsync(2, 0x1234, 1, 0, 0xFFFF));
                 return true;
             },
             {{}},
             {request_frame(kIndex, 5, kStateParams)}},
            {"GetLedSetting(4)",
             [&](auto& f) { return f.GetLedSetting(4, &i); },
             {{}},
             {request_frame(kIndex, 6, {0x04})}},
            {"SetLedSetting(4, 9)",
             [](auto& f) { return f.SetLedSetting(4, 9); },
             {{}},
             {request_frame(kIndex, 7, {0x04, 0x09})}},
        });
}

TEST(LedControlFeature, DecodesReplies) {
    Fixture f;
    // Replies are consumed in call order, one for each call below.
    f.device->script_payloads(
        {{0x05}, {0x01, 0x02, 0x83, 0x12, 0x34, 0x06}, {0x02}, {0x09, 0x07}, {0x00, 0x05}});
    int count = 0;
    ASSERT_TRUE(f.leds->GetLedCount(&count));
    EXPECT_EQ(count, 5);
    LedInfo info;
    ASSERT_TRUE(f.leds->GetLedInfo(1, &info));
    // 0x83 decodes as 131, and bytes 3 and 4 form one value high byte first: 0x12 0x34 gives
    // 0x1234.
    EXPECT_EQ(std::tie(info.value0, info.value1, info.value2, info.value3, info.value4),
              std::make_tuple(1, 2, 0x83, 0x1234, 6));
    bool flag = false;
    ASSERT_TRUE(f.leds->GetControlFlag(&flag));
    // The reply byte was 0x02, so the flag is not taken from bit 0 alone.
    EXPECT_TRUE(flag);
    int state = 0;
    ASSERT_TRUE(f.leds->GetLedState(1, &state));
    // The state comes from the second byte of {0x09, 0x07}; the first byte is not used.
    EXPECT_EQ(state, 7);
    int setting = 0;
    ASSERT_TRUE(f.leds->GetLedSetting(1, &setting));
    EXPECT_EQ(setting, 5);
}

TEST(LedControlFeature, DecodesStateDetails) {
    // Bytes 0-1 give the state and bytes 2-3 the detail, each high byte first; has is true only
    // when byte 4 is 1, and only then is value read from byte 5. Shorter replies still succeed,
    // with the missing fields set to zero.
    struct Case {
        const char* what;
        FakeOutcome reply;
        std::tuple<int, int, bool, int> expected;
    } cases[] = {
        {"with a value",
         FakeOutcome::payload({0x00, 0x07, 0x00, 0x09, 0x01, 0x2A}),
         {7, 9, true, 42}},
        {"byte 4 is not 1",
         FakeOutcome::payload({0x00, 0x07, 0x00, 0x09, 0x02, 0x2A}),
         {7, 9, false, 0}},
        {"a 3-byte reply fills the rest with zero",
         exact_reply({0x00, 0x07, 0x00}),
         {7, 0, false, 0}},
        {"a 5-byte reply", exact_reply({0x00, 0x07, 0x00, 0x09, 0x01}), {7, 9, true, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        // Outputs start at -1, so the zeros in the expected tuples prove the call wrote them.
        int state = -1, detail = -1, value = -1;
        bool has = false;
        ASSERT_TRUE(f.leds->GetLedStateDetails(0, &state, &detail, &has, &value));
        EXPECT_EQ(std::tie(state, detail, has, value), c.expected);
    }
}

TEST(LedControlFeature, NegativeIndexesAreRefusedBeforeSending) {
    Fixture f;
    int i = 0;
    bool b = false;
    LedInfo info;
    const std::function<bool()> calls[] = {
        [&] { return f.leds->GetLedInfo(-1, &info); },
        [&] { return f.leds->GetLedState(-1, &i); },
        [&] { return f.leds->GetLedStateDetails(-1, &i, &i, &b, &i); },
        [&] { return f.leds->SetLedState(-1, 0, 0, 0, 0, false); },
        [&] { return f.leds->SetLedState(-1, 0, 0, 0, 0, true); },
        [&] { return f.leds->GetLedSetting(-1, &i); },
        [&] { return f.leds->SetLedSetting(-1, 0); },
    };
    // The last error is reset to Success first, so each rejected call must set
    // Vxp20InvalidArgument itself.
    for (const auto& call : calls) {
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(call());
        EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    }
    // The async form reports only through its future: the last error keeps NoMoreItems, and the
    // exception comes from get_in_time.
    set_last_error_code(ErrorCode::NoMoreItems);
    auto pending = f.leds->SetLedStateAsync(-5, 0, 0, 0, 0);
    EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems) << "reported by the future only";
    EXPECT_THROW(get_in_time(pending), PortixExceptionVxp20InvalidArgument);
    // None of the rejected calls, the async one included, put a frame on the wire.
    EXPECT_TRUE(f.device->frames().empty());
}

TEST(LedControlFeature, StateChangesOfOneLedSupersedeEachOther) {
    for (const bool fire_and_forget : {true, false}) {
        Fixture f;
        f.device->script_payloads({{}});
        if (fire_and_forget) {
            ASSERT_TRUE(f.leds->SetLedState(3, 1, 2, 3, 4, true));
        } else {
            get_in_time(f.leds->SetLedStateAsync(3, 1, 2, 3, 4));
        }
        const auto requests = f.device->requests();
        ASSERT_EQ(requests.size(), 1u);
        const auto& r = requests[0];
        // The non-waiting forms attach a check that compares the first params byte, the LED index,
        // of two requests: 0x03 with 0x03 matches whatever follows, 0x03 with 0x04 does not, and
        // an empty params list never matches.
        ASSERT_TRUE(r.has_check);
        EXPECT_TRUE(r.check({0x03, 0x00}, {0x03, 0x01}));
        EXPECT_FALSE(r.check({0x03}, {0x04}));
        EXPECT_FALSE(r.check({}, {0x03}));
        EXPECT_FALSE(r.check({0x03}, {}));
    }
    // The waiting form has none: it goes out as the caller sent it.
    Fixture f;
    f.device->script_payloads({{}});
    ASSERT_TRUE(f.leds->SetLedState(3, 1, 2, 3, 4, false));
    ASSERT_FALSE(f.device->requests().empty());
    EXPECT_FALSE(f.device->requests()[0].has_check);
}

TEST(LedControlFeature, FireAndForgetDoesNotObserveTheOutcome) {
    Fixture f;
    f.device->script(FakeOutcome::device_error(5));
    set_last_error_code(ErrorCode::NoMoreItems);
    // Fire-and-forget returns true although the device reports an error, and leaves the last error
    // as it was.
    EXPECT_TRUE(f.leds->SetLedState(1, 0, 0, 0, 0, true));
    EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems);

    f.device->script(FakeOutcome::device_error(5));
    // The async form surfaces the same device error as an exception from its future.
    EXPECT_THROW(get_in_time(f.leds->SetLedStateAsync(1, 0, 0, 0, 0)), PortixException);
}

TEST(LedControlFeature, ShortRepliesAndRequestFailures) {
    Fixture f;
    // GetLedInfo needs six bytes; five make it fail and leave info as it was.
    f.device->script(exact_reply({0x01, 0x02, 0x03, 0x04, 0x05}));
    LedInfo info{9, 9, 9, 9, 9};
    EXPECT_FALSE(f.leds->GetLedInfo(0, &info));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(info.value0, 9);

    int i = 0;
    bool b = false;
    // Each operation gives the function number that its failing request must carry.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetLedCount", 0, [&] { return f.leds->GetLedCount(&i); }},
            {"GetLedInfo", 1, [&] { return f.leds->GetLedInfo(0, &info); }},
            {"GetControlFlag", 2, [&] { return f.leds->GetControlFlag(&b); }},
            {"SetControlFlag", 3, [&] { return f.leds->SetControlFlag(true); }},
            {"GetLedState", 4, [&] { return f.leds->GetLedState(0, &i); }},
            {"GetLedStateDetails", 4,
             [&] { return f.leds->GetLedStateDetails(0, &i, &i, &b, &i); }},
            {"SetLedState", 5, [&] { return f.leds->SetLedState(0, 0, 0, 0, 0, false); }},
            {"GetLedSetting", 6, [&] { return f.leds->GetLedSetting(0, &i); }},
            {"SetLedSetting", 7, [&] { return f.leds->SetLedSetting(0, 0); }},
        });
}

TEST(LedStateFeature, RequestFramesAndPacking) {
    LedFlags read;
    // Flags 0 and 29, the first and the last position.
    const LedFlags edges = flags_set({0, 29});
    expect_frames<Feature18A1LEDState>(
        0x18A1, kIndex,
        {
            {"GetLedFlags0",
             [&](auto& f) { return f.GetLedFlags0(&read); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"GetLedFlags1",
             [&](auto& f) { return f.GetLedFlags1(&read); },
             {{}},
             {request_frame(kIndex, 1)}},
            {"SetLedFlags(0, 29)",
             [&](auto& f) { return f.SetLedFlags(&edges); },
             {{}},
             {request_frame(kIndex, 2, {0x01, 0x00, 0x00, 0x00, 0x80})}},
        });
    // Byte 0 holds flags 0-5 in bits 0-5, and byte 1 is left zero. Flags 6-29 fill bytes 2-4 eight
    // to a byte, low bit first: flag 6 is byte 2 bit 0, 13 is byte 2 bit 7, 22 is byte 4 bit 0 and
    // 29 is byte 4 bit 7 (0x80).
    struct Case {
        LedFlags flags;
        Bytes wire;
    } cases[] = {
        {flags_set({}), {0, 0, 0, 0, 0}},
        {flags_set({0, 1, 2, 3, 4, 5}), {0x3F, 0, 0, 0, 0}},
        {flags_set({6, 13, 14, 21, 22}), {0, 0, 0x81, 0x81, 0x01}},
    };
    for (const auto& c : cases) {
        // Pack and Unpack are both checked against each case, so the layout holds in both
        // directions.
        EXPECT_EQ(Feature18A1LEDState::Pack(c.flags), c.wire);
        EXPECT_EQ(Feature18A1LEDState::Unpack(c.wire).flags, c.flags.flags);
    }
}

TEST(LedStateFeature, DecodesFlags) {
    Fixture f;
    // First reply: 0x3F sets flags 0-5, 0xFF in byte 1 is ignored, 0x01 sets 6, 0x02 sets 15 and
    // 0x80 sets 29. Second reply: 0xFF in byte 0 sets only flags 0-5.
    f.device->script_payloads({{0x3F, 0xFF, 0x01, 0x02, 0x80}, {0xFF, 0x00, 0x00, 0x00, 0x00}});
    // The preset flags 7-9 must come back cleared, which shows the call overwrites every flag
    // rather than only setting bits.
    LedFlags read = flags_set({7, 8, 9});
    ASSERT_TRUE(f.flags->GetLedFlags0(&read));
    EXPECT_EQ(read.flags, flags_set({0, 1, 2, 3, 4, 5, 6, 15, 29}).flags)
        << "byte 1 ignored, the rest cleared";
    ASSERT_TRUE(f.flags->GetLedFlags1(&read));
    EXPECT_EQ(read.flags, flags_set({0, 1, 2, 3, 4, 5}).flags) << "bits 6 and 7 of byte 0 ignored";

    // A four-byte reply fails and leaves read unchanged.
    f.device->script(exact_reply({0x01, 0x00, 0x00, 0x00}));
    EXPECT_FALSE(f.flags->GetLedFlags0(&read));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(read.flags, flags_set({0, 1, 2, 3, 4, 5}).flags) << "untouched";

    // An all-clear LedFlags is enough here, since only the failure path of the set request is
    // checked.
    LedFlags none;
    expect_request_failures(f.device, kIndex,
                            {
                                {"GetLedFlags0", 0, [&] { return f.flags->GetLedFlags0(&read); }},
                                {"GetLedFlags1", 1, [&] { return f.flags->GetLedFlags1(&read); }},
                                {"SetLedFlags", 2, [&] { return f.flags->SetLedFlags(&none); }},
                            });
}

} // namespace
} // namespace ffbtest::features
