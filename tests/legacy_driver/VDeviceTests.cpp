/*
 * Checks the shared device base that the models build on, through two small subclasses: TestDevice
 * adds properties and direct slot filling, and CommandDevice records what the escape commands
 * deliver. The tests cover a new device's defaults, the search over its 64 effect slots, the
 * fallbacks used when no properties are set, the module count, and the recursive mutex. They also
 * cover opening input through the faked joystick and HID services, and turning escape blocks into
 * RPM, LED and steering range calls. A last test covers the timer period guard, whose Begin does
 * not nest.
 */
#include "legacy_driver/com/LegacyModule.hpp"
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/effects/CConstantEffect.hpp"
#include "legacy_driver/system/CTimerPeriod.hpp"
#include "legacy_driver/system/SystemServices.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/legacy_driver/EscapeBlock.hpp"
#include "tests/legacy_driver/FakeHidApi.hpp"
#include "tests/legacy_driver/FakeJoystickLocator.hpp"
#include "tests/legacy_driver/PipeDeviceEnd.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace ffbtest::legacy {
namespace {

// The base device with what a model adds: properties and a way to fill slots.
class TestDevice : public CVDevice {
public:
    // Force parameters play no part in these tests, so both directions answer E_NOTIMPL.
    HRESULT SetForceParameter(CForceParameter*) override { return E_NOTIMPL; }
    HRESULT GetForceParameter(CForceParameter*) override { return E_NOTIMPL; }

    // Creates default properties and resets them with a fixed value, so the accessors read real
    // properties instead of their fallbacks.
    void GiveProperties() {
        m_properties.reset(CDeviceProperties::CreateDefault());
        m_properties->Reset(0x2E4B1101);
    }
    // Skips effect creation: any object in a slot makes it taken for FindFreeSlot, and reset
    // empties it again. The slot must be below 64, the slot count these tests walk.
    void Occupy(uint32_t slot) { m_effects[slot] = std::make_unique<CConstantEffect>(); }
    void Free(uint32_t slot) { m_effects[slot].reset(); }
};

// A device that carries out the LED and range commands, recording what it got.
class CommandDevice : public TestDevice {
public:
    // Keeps the three floats in the order the escape block carries them, so a test can compare the
    // whole vector at once.
    HRESULT SetRpmLeds(float rpm, float first, float redLine) override {
        rpms = {rpm, first, redLine};
        return S_OK;
    }
    // The count, 0x105, is wider than a byte, and the caps test expects 0x05 in the first output
    // byte, so only its low byte comes back.
    bool GetLedCaps(Norv::Wheel::EscapeCommands::LedCaps* caps) override {
        caps->led_count = 0x105;
        caps->led_format = 3;
        return true;
    }
    bool SetLedConfig(uint8_t m, uint8_t count, const std::vector<uint32_t>& values) override {
        mode = m;
        ledCount = count;
        ledValues = values;
        return true;
    }
    // Appends rather than overwrites, so a test can tell no call (empty) from one call and see
    // each degree count that was passed down.
    bool SetRange(uint32_t degrees) override {
        ranges.push_back(degrees);
        return true;
    }
    // The value that the read-range escape must hand back as a double.
    std::optional<uint32_t> GetRange() override { return 900u; }

    std::vector<float> rpms;
    uint8_t mode = 0;
    uint8_t ledCount = 0;
    std::vector<uint32_t> ledValues;
    std::vector<uint32_t> ranges;
};

// A new device has no effects, no properties, no HID handle, a full gain of 10000 and the state
// value 0x63. Slot 64 is one past the end and still yields null.
TEST(VDevice, NewDeviceIsEmptyStoppedAndOff) {
    TestDevice device;
    EXPECT_EQ(device.GetState(), 0x63u);
    EXPECT_EQ(device.GetDeviceGain(), 10000u);
    EXPECT_EQ(device.FindFreeSlot(), 0u);
    for (uint32_t i = 0; i < 64; ++i)
        EXPECT_EQ(device.GetEffect(i), nullptr);
    EXPECT_EQ(device.GetEffect(64), nullptr);
    EXPECT_EQ(device.GetProperties(), nullptr);
    EXPECT_EQ(device.GetHidHandle(), INVALID_HANDLE_VALUE);
}

// With all 64 slots taken the search returns kNoSlot. After freeing 40 and then 4 it returns 4,
// the lowest and not the one freed last, and it returns 40 once 4 is taken again.
TEST(VDevice, FindFreeSlotTakesTheLowestEmptySlot) {
    TestDevice device;
    for (uint32_t i = 0; i < 64; ++i)
        device.Occupy(i);
    EXPECT_EQ(device.FindFreeSlot(), CVDevice::kNoSlot);
    device.Free(40);
    device.Free(4);
    EXPECT_EQ(device.FindFreeSlot(), 4u);
    device.Occupy(4);
    EXPECT_EQ(device.FindFreeSlot(), 40u);
    EXPECT_NE(device.GetEffect(63), nullptr);
}

// Without properties the curve passes values through, the report id is 0 and the output range is
// the full byte, 0 to 255. Once properties exist the device reads them, so strength 15000 after
// Recompute turns 64 into 107 and -1 into -38.
TEST(VDevice, AccessorsFallBackWithoutProperties) {
    TestDevice device;
    EXPECT_EQ(device.ApplyResponseCurve(-77), -77);
    EXPECT_EQ(device.GetOutputReportId(), 0);
    uint8_t low = 9, high = 9;
    device.GetOutputRange(low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 255);

    device.GiveProperties();
    device.GetProperties()->SetStrength(15000);
    device.GetProperties()->Recompute();
    EXPECT_EQ(device.ApplyResponseCurve(64), 107);
    EXPECT_EQ(device.ApplyResponseCurve(-1), -38);
    device.GetProperties()->SetOutputRange(2, 250);
    device.GetOutputRange(low, high);
    EXPECT_EQ(low, 2);
    EXPECT_EQ(high, 250);
}

// S_FALSE is expected before, during and after the device's life; while the device lives the
// module must not report that it can unload.
TEST(VDevice, DeviceCountsOnTheModuleWhileItLives) {
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    {
        TestDevice device;
        EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
}

TEST(VDevice, MutexIsRecursiveAndExcludesOtherThreads) {
    TestDevice device;
    // Bounded: a holder that cannot take its own mutex again fails here.
    ASSERT_EQ(device.Lock(kWaitLimitMs), WAIT_OBJECT_0);
    // The second Lock by the same thread must succeed at once, because the mutex is recursive.
    ASSERT_EQ(device.Lock(kWaitLimitMs), WAIT_OBJECT_0);
    DWORD other = 0;
    // Another thread asking with a zero wait times out while this thread holds the mutex twice.
    std::thread([&] { other = device.Lock(0); }).join();
    EXPECT_EQ(other, static_cast<DWORD>(WAIT_TIMEOUT));
    // Two Unlocks match the two Locks, and each returns 0.
    EXPECT_EQ(device.Unlock(), 0u);
    EXPECT_EQ(device.Unlock(), 0u);
    EXPECT_NE(device.Unlock(), 0u); // not held any more
    // Once it is fully released, another thread can take it and free it without waiting.
    std::thread([&] {
        other = device.Lock(0);
        device.Unlock();
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
}

// This test gives a path only to joystick 2, so id 5 fails and leaves the handle invalid. The
// report lengths, buttons, axis value and raw calibration all come from the fake HID layer.
// Leaving the scope must release the locator and every preparsed buffer handed out.
TEST(VDevice, InitOpensTheInputOfTheJoystickId) {
    PipeDeviceEnd pipe;
    FakeJoystickLocator locator;
    FakeHidApi hid;
    locator.joysticks[2].path = pipe.Path();
    SystemServices::Override fakes(locator, hid);
    {
        TestDevice device;
        EXPECT_EQ(device.Init(5), E_FAIL);
        EXPECT_EQ(device.GetHidHandle(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(device.Init(2), S_OK);
        EXPECT_NE(device.GetHidHandle(), INVALID_HANDLE_VALUE);
        EXPECT_EQ(device.GetInputReportLength(), 12u);
        EXPECT_EQ(device.GetOutputReportLength(), 8u);
        const auto report = FakeHidApi::Report(700, 9, 0x6);
        EXPECT_EQ(device.GetButtons(report.data(), 12), 0x6u);
        EXPECT_EQ(device.GetAxisValue(0, report.data(), 12), 700u);
        // Zero-filled, so entries 1 and 5 can only hold what GetRawCalibration wrote.
        uint32_t raw[6] = {};
        device.GetRawCalibration(raw);
        EXPECT_EQ(raw[1], 32768u);
        EXPECT_EQ(raw[5], 65535u);
    }
    EXPECT_EQ(locator.alive, 0);
    EXPECT_EQ(hid.preparsedFreed, hid.preparsedOut);
}

// The base device returns false for each of these blocks, for every display subcommand from 1 to
// 22, and for a null block. A model that adds no handlers therefore refuses them all.
TEST(VDevice, PlainDevicesRefuseTheLedAndRangeCommands) {
    TestDevice device;
    EscapeBlock rpm(0);
    EXPECT_FALSE(device.Escape(0, rpm.Get()));
    EscapeBlock caps(3, 8);
    EXPECT_FALSE(device.Escape(0, caps.Get()));
    EscapeBlock readRange(5);
    readRange.in[8] = 1;
    EXPECT_FALSE(device.Escape(0, readRange.Get()));
    EscapeBlock writeRange(5);
    writeRange.Put(12, 900.0);
    EXPECT_FALSE(device.Escape(0, writeRange.Get()));
    EscapeBlock leds(2);
    EXPECT_FALSE(device.Escape(0, leds.Get()));
    for (BYTE sub = 1; sub <= 22; ++sub) {
        EscapeBlock display(4, 160);
        display.in[8] = sub;
        EXPECT_FALSE(device.Escape(0, display.Get())) << int(sub);
    }
    EXPECT_FALSE(device.Escape(0, nullptr));
}

TEST(VDevice, EscapeHandlersReachTheDevice) {
    CommandDevice device;

    EscapeBlock rpm(0);
    rpm.Put(8, 3000.0f);
    rpm.Put(12, 4000.0f);
    rpm.Put(16, 7000.0f);
    EXPECT_TRUE(device.Escape(0, rpm.Get()));
    EXPECT_EQ(device.rpms, std::vector<float>({3000.0f, 4000.0f, 7000.0f}));

    const uint32_t values[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    // Byte 8 carries the mode and byte 9 the count, and the colour values follow from offset 12.
    EscapeBlock leds(2);
    leds.in[8] = 7;
    leds.in[9] = 3;
    leds.Put(12, static_cast<const uint32_t*>(values));
    EXPECT_TRUE(device.Escape(0, leds.Get()));
    EXPECT_EQ(device.mode, 7);
    EXPECT_EQ(device.ledCount, 3);
    EXPECT_EQ(device.ledValues, std::vector<uint32_t>(values, values + 3));

    EscapeBlock caps(3, 8);
    EXPECT_TRUE(device.Escape(0, caps.Get()));
    EXPECT_EQ(caps.out[0], 0x05);
    EXPECT_EQ(caps.out[1], 0x03);

    // With byte 8 set to 1 the block reads the range, and the device's 900 comes back as a double
    // at the start of the output.
    EscapeBlock readRange(5);
    readRange.in[8] = 1;
    EXPECT_TRUE(device.Escape(0, readRange.Get()));
    double range = 0;
    std::memcpy(&range, readRange.out, sizeof range);
    EXPECT_EQ(range, 900.0);

    // A fractional degree count is truncated, not rounded: 540.9 becomes 540.
    EscapeBlock writeRange(5);
    writeRange.Put(12, 540.9);
    EXPECT_TRUE(device.Escape(0, writeRange.Get()));
    EXPECT_EQ(device.ranges, std::vector<uint32_t>({540}));
}

// Values that a uint32_t cannot hold after truncation are refused and never reach SetRange: NaN,
// both infinities, 2^32 and 1e300. 4294967295.5 truncates to the largest value and is accepted.
TEST(VDevice, RangeThatNoDegreeCountHoldsIsRefused) {
    CommandDevice device;
    const double refused[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), 4294967296.0, 1e300};
    for (double degrees : refused) {
        EscapeBlock writeRange(5);
        writeRange.Put(12, degrees);
        EXPECT_FALSE(device.Escape(0, writeRange.Get())) << degrees;
    }
    EXPECT_TRUE(device.ranges.empty());
    EscapeBlock largest(5);
    largest.Put(12, 4294967295.5);
    EXPECT_TRUE(device.Escape(0, largest.Get()));
    EXPECT_EQ(device.ranges, std::vector<uint32_t>({4294967295u}));
}

TEST(VDevice, NegativeRangeAsksForTheWidest) {
    // Whole degrees below zero set 3600; a fraction above -1 truncates to 0.
    struct Case {
        double degrees;
        uint32_t range;
    };
    const Case cases[] = {{-1.0, 3600}, {-90.5, 3600}, {-1e300, 3600}, {-0.5, 0}};
    for (const Case& c : cases) {
        // Each case gets a fresh device, so its ranges vector holds only that case's call.
        CommandDevice device;
        EscapeBlock writeRange(5);
        writeRange.Put(12, c.degrees);
        EXPECT_TRUE(device.Escape(0, writeRange.Get())) << c.degrees;
        EXPECT_EQ(device.ranges, std::vector<uint32_t>({c.range})) << c.degrees;
    }
}

// The second Begin leaves the period unchanged, and a single End brings active back to 0, so Begin
// does not nest. A further End while inactive leaves it at 0.
TEST(TimerPeriod, BeginRaisesTheResolutionOnceAndEndUndoesIt) {
    CTimerPeriod guard;
    EXPECT_EQ(guard.active, 0u);
    guard.Begin();
    ASSERT_EQ(guard.active, 1u);
    EXPECT_GE(guard.period, 1u);
    const uint32_t period = guard.period;
    guard.Begin();
    EXPECT_EQ(guard.period, period);
    guard.End();
    EXPECT_EQ(guard.active, 0u);
    guard.End();
    EXPECT_EQ(guard.active, 0u);
}

} // namespace
} // namespace ffbtest::legacy
