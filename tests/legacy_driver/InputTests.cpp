/*
 * Tests CInput, which finds a joystick by its DirectInput id through a FakeJoystickLocator, opens
 * the HID interface at the joystick's path, and reads buttons, axis values and calibration through
 * a FakeHidApi. The fixture lists only joystick 3, with a fixed container id, and points its path
 * at a PipeDeviceEnd, so a successful Open gets a real handle whose writes arrive at the pipe's
 * other end. Each Open uses up its pipe end, so NewDevice must make a fresh one before every
 * further Open. Close returns CInput to its closed values and frees the preparsed data exactly
 * once.
 */
#include "legacy_driver/devices/CInput.hpp"
#include "tests/legacy_driver/FakeHidApi.hpp"
#include "tests/legacy_driver/FakeJoystickLocator.hpp"
#include "tests/legacy_driver/PipeDeviceEnd.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ffbtest::legacy {
namespace {

// The container id the locator reports for joystick 3; GetContainerId must give it back unchanged.
constexpr GUID kContainer = {0x1234abcd, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};

class Input : public ::testing::Test {
protected:
    // Only id 3 is listed, so an Open of any other id finds no joystick.
    void SetUp() override {
        FakeJoystickLocator::Joystick joystick;
        joystick.container = kContainer;
        locator.joysticks[3] = joystick;
        NewDevice();
    }
    FakeJoystickLocator::Joystick& Joystick() { return locator.joysticks[3]; }
    // A pipe instance takes one client: every further open needs a new device end.
    PipeDeviceEnd& NewDevice() {
        // Every pipe end stays in the vector for the fixture's lifetime, so handles opened on
        // earlier ends stay connected.
        pipes.push_back(std::make_unique<PipeDeviceEnd>());
        EXPECT_TRUE(pipes.back()->Valid());
        Joystick().path = pipes.back()->Path();
        return *pipes.back();
    }

    std::vector<std::unique_ptr<PipeDeviceEnd>> pipes;
    FakeJoystickLocator locator;
    FakeHidApi hid;
};

// An unlisted id gives E_FAIL and leaves every reader at its closed value, and locator.alive is
// back at 0 afterwards.
TEST_F(Input, OpenOfAnUnlistedJoystickFailsAndStaysClosed) {
    CInput input(nullptr, locator, hid);
    EXPECT_EQ(input.Open(7), E_FAIL);
    EXPECT_EQ(input.GetHidHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(input.GetJoystickId(), CInput::kNoJoystick);
    EXPECT_EQ(input.GetInputReportLength(), 0);
    EXPECT_EQ(locator.alive, 0);
}

// Errors from listing the joysticks and from setting the joystick's data format are returned
// unchanged, and the handle stays invalid.
TEST_F(Input, FailuresOfTheSearchAreReturned) {
    locator.enumerationResult = DIERR_NOTINITIALIZED;
    CInput input(nullptr, locator, hid);
    EXPECT_EQ(input.Open(3), DIERR_NOTINITIALIZED);
    locator.enumerationResult = DI_OK;
    Joystick().formatResult = DIERR_ACQUIRED;
    EXPECT_EQ(input.Open(3), DIERR_ACQUIRED);
    EXPECT_EQ(input.GetHidHandle(), INVALID_HANDLE_VALUE);
}

TEST_F(Input, OpenReachesTheHidInterfaceBehindTheJoystick) {
    CInput input(nullptr, locator, hid);
    ASSERT_EQ(input.Open(3), S_OK);
    EXPECT_NE(input.GetHidHandle(), INVALID_HANDLE_VALUE);
    PipeDeviceEnd& pipe = *pipes.back();
    EXPECT_TRUE(pipe.WaitConnected());
    EXPECT_EQ(input.GetJoystickId(), 3);
    EXPECT_EQ(input.GetInputReportLength(), 12);
    EXPECT_EQ(input.GetOutputReportLength(), 8);
    EXPECT_TRUE(IsEqualGUID(input.GetContainerId(), kContainer));
    uint16_t vendor = 0, product = 0;
    // GetIds packs the vendor into the high 16 bits and the product into the low 16: 0x2E4B << 16
    // | 0x1101 = 0x2E4B1101.
    EXPECT_EQ(input.GetIds(vendor, product), 0x2E4B1101u);
    EXPECT_EQ(vendor, 0x2E4B);
    EXPECT_EQ(product, 0x1101);

    // The handle is the device: what is written through it reaches the other end.
    const BYTE report[3] = {0x00, 0xF8, 0x81};
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD written = 0;
    // A write through the overlapped handle may stay pending until the pipe end reads, so the read
    // comes before the wait in GetOverlappedResult.
    if (!WriteFile(input.GetHidHandle(), report, sizeof report, &written, &o)) {
        ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    }
    const auto got = pipe.ReadReport();
    ASSERT_TRUE(GetOverlappedResult(input.GetHidHandle(), &o, &written, TRUE));
    CloseHandle(o.hEvent);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, std::vector<uint8_t>({0x00, 0xF8, 0x81}));

    EXPECT_EQ(input.Close(), 0);
    EXPECT_EQ(input.GetHidHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(input.GetJoystickId(), CInput::kNoJoystick);
    // The preparsed data is freed once by Close, and the second Close below must not free it
    // again.
    EXPECT_EQ(hid.preparsedFreed, 1);
    EXPECT_EQ(locator.alive, 0);
    // A second close changes nothing.
    EXPECT_EQ(input.Close(), 0);
    EXPECT_EQ(hid.preparsedFreed, 1);
}

TEST_F(Input, ButtonMaskHoldsButtonPageUsagesOneToThirtyTwo) {
    CInput input(nullptr, locator, hid);
    ASSERT_EQ(input.Open(3), S_OK);
    struct Case {
        uint32_t pressed;
        bool button33;
        bool desktop;
        uint32_t expected;
    };
    const Case cases[] = {
        {0x5, false, false, 0x5},              // buttons 1 and 3
        {0x5, true, false, 0x5},               // usage 33 is ignored
        {0x80000000, false, true, 0x80000000}, // button 32 kept, other pages ignored
        {0, false, false, 0},
    };
    for (const auto& c : cases) {
        const auto report = FakeHidApi::Report(0, 0, c.pressed, c.button33, c.desktop);
        EXPECT_EQ(input.GetButtons(report.data(), static_cast<uint32_t>(report.size())),
                  c.expected);
    }
    // A longer buffer is read only up to the input report length.
    std::vector<BYTE> longer = FakeHidApi::Report(0, 0, 0x2);
    longer.resize(100);
    hid.reportLengthsSeen.clear();
    EXPECT_EQ(input.GetButtons(longer.data(), 100), 0x2u);
    EXPECT_EQ(hid.reportLengthsSeen, std::vector<ULONG>({12}));
}

// Index 0 reads usage 0x30 and every other index reads usage 0x31, so index 2 also gives the Y
// value. A 3-byte report is too short to parse, and the failure gives 0.
TEST_F(Input, AxisValuesReadUsagesXAndY) {
    CInput input(nullptr, locator, hid);
    ASSERT_EQ(input.Open(3), S_OK);
    const auto report = FakeHidApi::Report(0x1234, 0x0456, 0);
    EXPECT_EQ(input.GetAxisValue(0, report.data(), 12), 0x1234u);
    EXPECT_EQ(input.GetAxisValue(1, report.data(), 12), 0x0456u);
    EXPECT_EQ(input.GetAxisValue(2, report.data(), 12), 0x0456u);
    EXPECT_EQ(hid.valueUsagesAsked, std::vector<USAGE>({0x30, 0x31, 0x31}));
    // A failing parse gives 0.
    EXPECT_EQ(input.GetAxisValue(0, report.data(), 3), 0u);
}

// A path nobody listens on still lets Open return S_OK, but the handle stays invalid, the report
// length is 0 and both readers give 0.
TEST_F(Input, UnopenableHidInterfaceLeavesReadersSilent) {
    Joystick().path = L"\\\\.\\pipe\\legacy-hid-nobody-listens";
    CInput input(nullptr, locator, hid);
    EXPECT_EQ(input.Open(3), S_OK);
    EXPECT_EQ(input.GetHidHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(input.GetInputReportLength(), 0);
    const auto report = FakeHidApi::Report(5, 5, 0x1);
    EXPECT_EQ(input.GetButtons(report.data(), 12), 0u);
    EXPECT_EQ(input.GetAxisValue(0, report.data(), 12), 0u);
}

// Without preparsed data the handle is still opened, but buttons and axes cannot be parsed and
// read as 0.
TEST_F(Input, WithoutPreparsedDataTheReadersGiveZero) {
    hid.preparsedAvailable = false;
    CInput input(nullptr, locator, hid);
    ASSERT_EQ(input.Open(3), S_OK);
    EXPECT_NE(input.GetHidHandle(), INVALID_HANDLE_VALUE);
    const auto report = FakeHidApi::Report(5, 5, 0x1);
    EXPECT_EQ(input.GetButtons(report.data(), 12), 0u);
    EXPECT_EQ(input.GetAxisValue(0, report.data(), 12), 0u);
}

// One calibration case: the HID bit size and logical range of X, the minimum, centre and maximum
// DirectInput reports, and the three values expected after scaling to 0..65535.
struct CalibrationCase {
    const char* name;
    USHORT bitSize;
    LONG logicalMin, logicalMax;
    LONG minimum, centre, maximum;
    uint32_t scaled[3];
};

TEST_F(Input, CalibrationIsScaledToTheSixteenBitRange) {
    const CalibrationCase cases[] = {
        // 65535 * 512 / 1023 = 32799.5
        {"10-bit axis", 10, 0, 1023, 0, 512, 1023, {0, 32800, 65535}},
        // 65.535 per unit: 65.5, 32767.5, 65469.5 rounded
        {"range 1000", 16, 0, 1000, 1, 500, 999, {66, 32768, 65469}},
        // A sign-extended maximum is cut to the value's bits: 1023
        {"sign-extended maximum", 10, 0, -1, 0, 512, 1023, {0, 32800, 65535}},
        // An empty range counts as 1
        {"empty range", 8, 0, 0, 0, 1, 2, {0, 65535, 131070}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Index 0 of the fake's capability arrays describes the X axis the case calibrates.
        hid.bitSize[0] = c.bitSize;
        hid.logicalMin[0] = c.logicalMin;
        hid.logicalMax[0] = c.logicalMax;
        Joystick().x = {DI_OK, c.minimum, c.centre, c.maximum};
        // A fresh pipe end for each case, since every Open uses one up.
        NewDevice();
        CInput input(nullptr, locator, hid);
        ASSERT_EQ(input.Open(3), S_OK);
        EXPECT_EQ(input.GetScaledX().minimum, c.scaled[0]);
        EXPECT_EQ(input.GetScaledX().centre, c.scaled[1]);
        EXPECT_EQ(input.GetScaledX().maximum, c.scaled[2]);
        // The raw values must stay exactly as DirectInput reported them, whatever the scaling did.
        EXPECT_EQ(input.GetRawX().minimum, static_cast<uint32_t>(c.minimum));
        EXPECT_EQ(input.GetRawX().centre, static_cast<uint32_t>(c.centre));
        EXPECT_EQ(input.GetRawX().maximum, static_cast<uint32_t>(c.maximum));
    }
}

TEST_F(Input, CalibrationFallsBackWhereItCannotBeRead) {
    // No DirectInput calibration: the defaults stay (scaled and raw).
    Joystick().y.result = DIERR_UNSUPPORTED;
    // No HID value capability for X: DirectInput's values unscaled.
    hid.valueCapsStatus = HIDP_STATUS_USAGE_NOT_FOUND;
    Joystick().x = {DI_OK, 10, 300, 600};
    CInput input(nullptr, locator, hid);
    ASSERT_EQ(input.Open(3), S_OK);
    EXPECT_EQ(input.GetScaledX().centre, 300u);
    EXPECT_EQ(input.GetScaledX().maximum, 600u);
    EXPECT_EQ(input.GetScaledY().minimum, 0u);
    EXPECT_EQ(input.GetScaledY().centre, 32768u);
    EXPECT_EQ(input.GetScaledY().maximum, 65535u);
    EXPECT_EQ(input.GetRawY().centre, 128u);
    EXPECT_EQ(input.GetRawY().maximum, 255u);

    // A capability answered as "buffer too small" still scales.
    hid.valueCapsStatus = HIDP_STATUS_BUFFER_TOO_SMALL;
    hid.logicalMax[0] = 1000;
    // The second Open needs its own pipe end; with a logical maximum of 1000 the X centre is
    // scaled again.
    NewDevice();
    ASSERT_EQ(input.Open(3), S_OK);
    EXPECT_EQ(input.GetScaledX().centre, 19661u); // 300 * 65.535 = 19660.5
}

} // namespace
} // namespace ffbtest::legacy
