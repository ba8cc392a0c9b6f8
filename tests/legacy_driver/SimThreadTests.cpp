#include "legacy_driver/CConstantEffect.hpp"
#include "legacy_driver/CHiResWheelSpringEffect.hpp"
#include "legacy_driver/CIslindSimThread.hpp"
#include "legacy_driver/CJoystickSimThread.hpp"
#include "legacy_driver/CKrandelRumbleSimThread.hpp"
#include "legacy_driver/CVHaskelWheelDevice.hpp"
#include "legacy_driver/CVIslindJoystickDevice.hpp"
#include "legacy_driver/CVKrandelRumbleDevice.hpp"
#include "legacy_driver/CVPellithJoystickDevice.hpp"
#include "legacy_driver/CVYarrickWheelDevice.hpp"
#include "legacy_driver/CWheelSimThread.hpp"
#include "legacy_driver/DeviceModels.hpp"
#include "legacy_driver/ISimClock.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

class StepClock : public ISimClock {
public:
    uint32_t Now() override { return now; }
    uint32_t now = 1000;
};

const std::vector<uint8_t> Release = {0x53};

// A joystick whose thread does not run: the test ticks it by hand.
// A device of one kind opened on a simulated device, whose thread does not
// run: the test ticks it by hand on its own clock.
template <typename Device, typename Thread>
struct HandTickedKind {
    explicit HandTickedKind(uint16_t product, USHORT outputLength = 65)
        : sim(product, outputLength) {
        EXPECT_EQ(S_OK, device.GetInput()->Open(0));
        thread = std::make_unique<Thread>(&device);
        thread->SetClock(&clock);
    }
    void Tick(uint32_t ms = 8) {
        clock.now += ms;
        thread->Tick();
    }
    uint32_t Download(DWORD type, EffectBuilder& effect) {
        uint32_t handle = 0;
        EXPECT_EQ(S_OK, device.DownloadEffect(type, &handle, effect.Get(),
                                              EffectBuilder::kAllParameters | DIEP_START));
        return handle;
    }

    SimulatedLegacyDevice sim;
    Device device;
    StepClock clock;
    std::unique_ptr<Thread> thread;
};

// The joystick most tests use.
struct HandTicked : HandTickedKind<CVPellithJoystickDevice, CJoystickSimThread> {
    explicit HandTicked(USHORT outputLength = 65)
        : HandTickedKind(DeviceModels::Pellith.productId, outputLength) {}
};

} // namespace

TEST(SimThreadRing, HoldsThirtyOneReportsInOrder) {
    HandTicked rig;
    uint8_t report[64] = {};
    for (uint8_t i = 0; i < 31; ++i) {
        report[0] = i;
        EXPECT_EQ(1, rig.thread->QueueReport(report, sizeof report)) << int{i};
    }
    EXPECT_EQ(0, rig.thread->QueueReport(report, sizeof report));
    uint8_t out[66] = {};
    ASSERT_EQ(1, rig.thread->DequeueReport(out));
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(1, rig.thread->QueueReport(report, sizeof report));
    ASSERT_EQ(1, rig.thread->DequeueReport(out));
    EXPECT_EQ(1, out[0]);
}

TEST(SimThreadRing, BuffersFollowTheDeviceReportLength) {
    // A device with 100-byte output reports: a whole report plus the id byte
    // must fit the buffers, and a queued 100-byte report arrives whole.
    HandTicked rig(100);
    EXPECT_GE(rig.thread->ReportBufferSize(), 101u);
    std::vector<uint8_t> report(100, 0x5A);
    report[0] = 0x21;
    ASSERT_EQ(1, rig.thread->QueueReport(report.data(), 100));
    rig.Tick();
    const auto got = rig.sim.WaitFor([](const auto& r) { return r.size() == 100 && r[1] == 0x21; });
    ASSERT_TRUE(got);
    EXPECT_EQ(0x5A, (*got)[99]);
}

TEST(JoystickTick, FullForceTowardXIsSentOnce) {
    HandTicked rig;
    DICONSTANTFORCE force{10000};
    EffectBuilder effect;
    effect.Polar(9000).TypeSpecific(force);
    uint32_t handle = 0;
    ASSERT_EQ(S_OK, rig.device.DownloadEffect(0, &handle, effect.Get(),
                                              EffectBuilder::kAllParameters | DIEP_START));
    rig.Tick();
    ASSERT_TRUE(rig.sim.WaitForCommand({0x51, 0x08, 0xFF, 0x80}));
    rig.Tick();
    rig.Tick();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1u, rig.sim.Count());
}

TEST(JoystickTick, SilenceIsReleasedOnceThenIdle) {
    HandTicked rig;
    rig.Tick();
    ASSERT_TRUE(rig.sim.WaitForCommand(Release));
    rig.Tick();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1u, rig.sim.Count());
}

TEST(JoystickTick, GainBelowTheCurveThresholdScalesTheSum) {
    HandTicked rig;
    rig.device.SetGain(5000); // effective gain 5000 against the threshold 10000
    DICONSTANTFORCE force{10000};
    EffectBuilder effect;
    effect.Polar(9000).TypeSpecific(force);
    uint32_t handle = 0;
    rig.device.DownloadEffect(0, &handle, effect.Get(), EffectBuilder::kAllParameters | DIEP_START);
    rig.Tick();
    // 127 * 5000 / 10000 = 63.5, rounded to 64: X byte 64 + 128 = 0xC0.
    EXPECT_TRUE(rig.sim.WaitForCommand({0x51, 0x08, 0xC0, 0x80}));
}

namespace {

// A joystick thread whose first write fails, as a write that completes with
// an error would.
class FirstWriteFails : public CJoystickSimThread {
public:
    using CJoystickSimThread::CJoystickSimThread;
    int WriteReport(uint8_t* buffer, uint32_t length) override {
        written.emplace_back(buffer + 1, buffer + 5);
        if (written.size() == 1)
            return 0;
        return CJoystickSimThread::WriteReport(buffer, length);
    }
    std::vector<std::vector<uint8_t>> written;
};

} // namespace

TEST(JoystickTick, AReleaseTheDeviceDidNotTakeIsSentAgain) {
    HandTickedKind<CVPellithJoystickDevice, FirstWriteFails> rig(DeviceModels::Pellith.productId);
    rig.Tick(0);
    rig.Tick();
    ASSERT_EQ(2u, rig.thread->written.size());
    EXPECT_EQ(0x53, rig.thread->written[1][0]);
    EXPECT_TRUE(rig.sim.WaitForCommand(Release));
}

TEST(WheelTick, ForcesAreLimitedToTheModelOutputRange) {
    // The Haskel wheel writes force bytes between 8 and 246.
    HandTickedKind<CVHaskelWheelDevice, CWheelSimThread> rig(DeviceModels::Haskel.productId);
    DICONSTANTFORCE force{10000};
    EffectBuilder effect;
    effect.Polar(27000).TypeSpecific(force); // toward -X
    rig.Download(0, effect);
    rig.Tick();
    // Haskel's curve threshold is 9000 and the effective gain 10000, so the
    // force goes through the bent curve; -127 stays -127 (curve[127] = 127).
    EXPECT_TRUE(rig.sim.WaitForCommand({0x11, 0x08, 0x08}));
}

TEST(WheelTick, ThreeStrongestNativeConditionsTakeTheSlotsByIndex) {
    // A hi-res wheel with four native springs of falling strength.
    class Wheel : public CVForceDevice {
    public:
        Wheel() : CVForceDevice(DeviceModels::Yarrick) {}
        std::unique_ptr<CSimThread> MakeSimThread() override { return nullptr; }
        void Put(uint32_t slot, std::unique_ptr<CEffect> e) { m_effects[slot] = std::move(e); }
    };
    HandTickedKind<Wheel, CWheelSimThread> rig(DeviceModels::Yarrick.productId);
    const uint32_t slots[4] = {5, 9, 2, 7};
    const LONG coefficients[4] = {9000, 8000, 7000, 6000};
    for (int i = 0; i < 4; ++i) {
        DICONDITION c{0, coefficients[i], coefficients[i], 10000, 10000, 0};
        EffectBuilder builder;
        builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
        auto spring = std::make_unique<CHiResWheelSpringEffect>();
        spring->SetParameters(EffectBuilder::kAllParameters | DIEP_START, builder.Get());
        rig.device.Put(slots[i], std::move(spring));
    }
    rig.Tick();
    EXPECT_EQ(9, rig.thread->GetNativeOwner(0));
    EXPECT_EQ(5, rig.thread->GetNativeOwner(1));
    EXPECT_EQ(2, rig.thread->GetNativeOwner(2));
}

namespace {

// A joystick whose thread runs, with one constant force on trigger button
// instance 2 (HID button 3).
struct TriggeredJoystick {
    TriggeredJoystick() : sim(DeviceModels::Pellith.productId) {
        EXPECT_EQ(S_OK, device.Init(0));
        DICONSTANTFORCE force{10000};
        EffectBuilder infinite;
        infinite.TypeSpecific(force);
        DIEFFECT* e = const_cast<DIEFFECT*>(infinite.Get());
        e->dwTriggerButton = DIDFT_BUTTON | DIDFT_MAKEINSTANCE(2);
        EXPECT_EQ(S_OK,
                  device.DownloadEffect(0, &infiniteHandle, e, EffectBuilder::kAllParameters));
        EffectBuilder finite;
        finite.DurationMs(60000).TypeSpecific(force);
        e = const_cast<DIEFFECT*>(finite.Get());
        e->dwTriggerButton = DIDFT_BUTTON | DIDFT_MAKEINSTANCE(2);
        EXPECT_EQ(S_OK, device.DownloadEffect(0, &finiteHandle, e, EffectBuilder::kAllParameters));
    }
    ~TriggeredJoystick() { device.Release(); }
    bool Playing(uint32_t handle) {
        device.Lock(INFINITE);
        const bool playing = device.GetEffect(handle - 1)->IsPlaying() != 0;
        device.Unlock();
        return playing;
    }
    bool WaitPlaying(uint32_t handle, bool playing) {
        for (int i = 0; i < 500; ++i) {
            if (Playing(handle) == playing)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    SimulatedLegacyDevice sim;
    CVPellithJoystickDevice device;
    uint32_t infiniteHandle = 0;
    uint32_t finiteHandle = 0;
};

} // namespace

TEST(TriggerButtons, PressStartsAndReleaseStopsTheEndlessOnly) {
    TriggeredJoystick rig;
    ASSERT_FALSE(rig.Playing(rig.infiniteHandle));
    ASSERT_TRUE(rig.sim.SendInput(128, 128, 1u << 2));
    EXPECT_TRUE(rig.WaitPlaying(rig.infiniteHandle, true));
    EXPECT_TRUE(rig.WaitPlaying(rig.finiteHandle, true));
    ASSERT_TRUE(rig.sim.SendInput(128, 128, 0));
    EXPECT_TRUE(rig.WaitPlaying(rig.infiniteHandle, false));
    EXPECT_TRUE(rig.Playing(rig.finiteHandle)) << "an effect with a duration runs on";
}

namespace {

// A joystick thread fed input reports by hand.
class HandFedThread : public CJoystickSimThread {
public:
    using CJoystickSimThread::CJoystickSimThread;
    void Feed(const std::vector<BYTE>& report) {
        std::copy(report.begin(), report.end(), InputBuffer());
    }
};

} // namespace

TEST(TriggerButtons, EffectsAreOnlyTouchedUnderTheDeviceMutex) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    CVPellithJoystickDevice device;
    ASSERT_EQ(S_OK, device.GetInput()->Open(0));
    DICONSTANTFORCE force{10000};
    EffectBuilder builder;
    builder.TypeSpecific(force);
    DIEFFECT* e = const_cast<DIEFFECT*>(builder.Get());
    e->dwTriggerButton = DIDFT_BUTTON | DIDFT_MAKEINSTANCE(2);
    uint32_t handle = 0;
    ASSERT_EQ(S_OK, device.DownloadEffect(0, &handle, e, EffectBuilder::kAllParameters));
    HandFedThread thread(&device);
    std::atomic<bool> done{false};
    device.Lock(INFINITE); // as a DirectInput call in progress would
    std::thread reader([&] {
        thread.Feed(FakeHidApi::Report(128, 128, 1u << 2));
        thread.ProcessTriggerButtons();
        done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(0u, device.GetEffect(handle - 1)->IsPlaying());
    device.Unlock();
    reader.join();
    device.Lock(INFINITE);
    EXPECT_NE(0u, device.GetEffect(handle - 1)->IsPlaying());
    device.Unlock();
}

TEST(InputReading, StopsAtTheFirstReadError) {
    TriggeredJoystick rig;
    ASSERT_TRUE(rig.sim.SendInput(128, 128, 0));
    std::this_thread::sleep_for(50ms);
    rig.sim.Unplug();
    std::this_thread::sleep_for(300ms);
    rig.device.Release();
    // Every report the thread took as read asked for its buttons; after the
    // device went away no further (failed) read may be taken for a report.
    EXPECT_LE(rig.sim.hid.reportLengthsSeen.size(), 3u);
}

TEST(SimThreadLifecycle, StoppingAPausedThreadCompletes) {
    SimulatedLegacyDevice sim(DeviceModels::Pellith.productId);
    CVPellithJoystickDevice device;
    ASSERT_EQ(S_OK, device.Init(0));
    ASSERT_EQ(S_OK, device.SendForceFeedbackCommand(DISFFC_PAUSE));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(0, device.Release());
    EXPECT_EQ(nullptr, device.GetSimThread());
    // The stop sequence ends with the stop-all report.
    EXPECT_TRUE(sim.WaitForCommand({0xF3}));
}

TEST(WheelTick, AChangeOfYAloneWritesNothing) {
    HandTickedKind<CVYarrickWheelDevice, CWheelSimThread> rig(DeviceModels::Yarrick.productId);
    DICONSTANTFORCE force{10000};
    EffectBuilder east;
    east.Polar(9000).TypeSpecific(force);
    rig.Download(0, east);
    rig.Tick();
    ASSERT_TRUE(rig.sim.WaitForCommand({0x11, 0x08, 0xFF, 0x80}));
    EffectBuilder south;
    south.Polar(18000).TypeSpecific(force);
    rig.Download(0, south); // adds a Y force only
    rig.Tick();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1u, rig.sim.Count());
}

TEST(RumbleTick, AnUnchangedValueIsSentAgainEverySixteenthTick) {
    HandTickedKind<CVKrandelRumbleDevice, CKrandelRumbleSimThread> rig(
        DeviceModels::Krandel.productId);
    DICONSTANTFORCE force{10000};
    EffectBuilder east;
    east.Polar(9000).TypeSpecific(force);
    rig.Download(0, east);
    for (int i = 0; i < 16; ++i)
        rig.Tick();
    std::this_thread::sleep_for(50ms);
    const auto reports = rig.sim.Reports();
    ASSERT_EQ(2u, reports.size());
    for (const auto& r : reports)
        EXPECT_TRUE(SimulatedLegacyDevice::StartsWith(r, {0x00, 0x51, 0x00, 0xFE, 0x00, 0x00}));
}

TEST(FlightControllerTick, SpringRecordsFollowTheStrongestPlayingSpring) {
    HandTickedKind<CVIslindJoystickDevice, CIslindSimThread> rig(DeviceModels::Islind.productId);
    DICONDITION c{0, 10000, 10000, 10000, 10000, 10000};
    EffectBuilder spring;
    spring.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    const uint32_t handle = rig.Download(7, spring);
    rig.Tick();
    // Report id 2; X spring record 0 at bytes 7-14: -32767, 32767, 127, 127, 32767.
    ASSERT_TRUE(rig.sim.WaitFor([](const auto& r) {
        return r.size() >= 15 && r[0] == 0x02 && r[7] == 0x01 && r[8] == 0x80 && r[9] == 0xFF &&
               r[10] == 0x7F && r[11] == 0x7F && r[12] == 0x7F && r[13] == 0xFF && r[14] == 0x7F;
    }));
    ASSERT_EQ(S_OK, rig.device.StopEffect(handle));
    rig.sim.Clear();
    rig.Tick();
    const auto cleared =
        rig.sim.WaitFor([](const auto& r) { return r.size() >= 15 && r[0] == 0x02; });
    ASSERT_TRUE(cleared);
    for (size_t i = 7; i < 15; ++i)
        EXPECT_EQ(0, (*cleared)[i]) << i;
}
