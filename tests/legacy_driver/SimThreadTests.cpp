/*
 * Tests the legacy driver's simulation threads against a SimulatedLegacyDevice that records each
 * output report the driver writes. Most tests build a HandTickedKind rig, which opens the device
 * on the simulated device and makes a thread of the chosen kind that never runs by itself. Each
 * Tick advances the rig's StepClock and calls the thread's Tick once, so reports appear only when
 * the test asks for them. Effects go in through EffectBuilder. The test then waits on the recorder
 * for the expected bytes, and often sleeps briefly before counting so that a report too many would
 * be seen. TriggeredJoystick instead calls Init, so the device's own thread runs and reads input
 * sent back through the pipe.
 */
#include "legacy_driver/devices/DeviceModels.hpp"
#include "legacy_driver/devices/models/CVBrillowRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVCorvelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVHaskelWheelDevice.hpp"
#include "legacy_driver/devices/models/CVIslindJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVKrandelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVMirrickRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVPellithJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVRubeckJoystickDevice.hpp"
#include "legacy_driver/devices/models/CVWendrelRumbleDevice.hpp"
#include "legacy_driver/devices/models/CVYarrickWheelDevice.hpp"
#include "legacy_driver/effects/CConstantEffect.hpp"
#include "legacy_driver/effects/conditions/CHiResWheelSpringEffect.hpp"
#include "legacy_driver/effects/conditions/CWheelSpringEffect.hpp"
#include "legacy_driver/simulation/CIslindSimThread.hpp"
#include "legacy_driver/simulation/CJoystickSimThread.hpp"
#include "legacy_driver/simulation/CKrandelRumbleSimThread.hpp"
#include "legacy_driver/simulation/CMirrickRumbleSimThread.hpp"
#include "legacy_driver/simulation/CWheelSimThread.hpp"
#include "legacy_driver/simulation/ISimClock.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/legacy_driver/EffectBuilder.hpp"
#include "tests/legacy_driver/SimulatedLegacyDevice.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace ffbtest::legacy {
namespace {

using namespace std::chrono_literals;

// A clock the test moves by hand: Now returns the field as set, starting at 1000, and only
// HandTickedKind::Tick or the test itself advances it, so the thread's timing is the same on every
// run.
class StepClock : public ISimClock {
public:
    uint32_t Now() override { return now; }
    uint32_t now = 1000;
};

// The joystick's release command, the one byte after the report id that these tests expect once no
// force is left.
const std::vector<uint8_t> Release = {0x53};

// A joystick whose thread does not run: the test ticks it by hand.
// A device of one kind opened on a simulated device, whose thread does not
// run: the test ticks it by hand on its own clock.
template <typename Device, typename Thread>
struct HandTickedKind {
    // prepare may change the simulated device before it is opened.
    explicit HandTickedKind(uint16_t product, USHORT outputLength = 65,
                            const std::function<void(SimulatedLegacyDevice&)>& prepare = {})
        : sim(product, outputLength) {
        if (prepare)
            prepare(sim);
        // Only the input is opened here; TriggeredJoystick calls Init instead. A failed Open is an
        // EXPECT, not an ASSERT, so the rig is still built and the test's own checks fail later.
        EXPECT_EQ(S_OK, device.GetInput()->Open(0));
        // The thread gets the device pointer; it is destroyed before the device because thread is
        // the last member declared.
        thread = std::make_unique<Thread>(&device);
        // The clock must be set before the first Tick so that the thread reads StepClock time.
        thread->SetClock(&clock);
    }
    // Eight milliseconds per tick by default. Tick(0) runs a tick without time passing, as
    // AReleaseTheDeviceDidNotTakeIsSentAgain does for its first tick.
    void Tick(uint32_t ms = 8) {
        clock.now += ms;
        thread->Tick();
    }
    // DIEP_START is added so the effect is playing at the next Tick. The returned handle is one
    // more than the effect's index, as GetEffect(handle - 1) elsewhere shows, and it stays 0 if
    // the download fails.
    uint32_t Download(DWORD type, EffectBuilder& effect) {
        uint32_t handle = 0;
        EXPECT_EQ(S_OK, device.DownloadEffect(type, &handle, effect.Get(),
                                              EffectBuilder::kAllParameters | DIEP_START));
        return handle;
    }

    // Declaration order matters: sim is built first, so its overrides are in place when device
    // opens, and it is destroyed last, after thread and device.
    SimulatedLegacyDevice sim;
    Device device;
    StepClock clock;
    std::unique_ptr<Thread> thread;
};

// The joystick most tests use.
struct HandTicked : HandTickedKind<CVPellithJoystickDevice, CJoystickSimThread> {
    // Output report length 65 (report id included) unless a test asks for another length.
    explicit HandTicked(USHORT outputLength = 65)
        : HandTickedKind(DeviceModels::Pellith.productId, outputLength) {}
};

// The ring takes 31 reports and refuses the 32nd with 0. Dequeuing one frees a slot, and the first
// bytes 0 and then 1 coming back show first-in, first-out order.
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
    // The recorder keeps the report id at r[0], so the queued first byte 0x21 is looked for at
    // r[1].
    const auto got = rig.sim.WaitFor([](const auto& r) { return r.size() == 100 && r[1] == 0x21; });
    ASSERT_TRUE(got);
    EXPECT_EQ(0x5A, (*got)[99]);
}

// Polar 9000 points to +X. Full force 127 gives X byte 127 + 128 = 0xFF, while Y stays at the
// centre 0x80.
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
    // Two more ticks with the same force must write nothing; the sleep lets any stray write reach
    // the recorder before the count.
    rig.Tick();
    rig.Tick();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(1u, rig.sim.Count());
}

// With no effect, the first tick writes the release and later ticks write nothing more.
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
    // The result is not checked here; the expected force report is what shows that the download
    // took effect.
    rig.device.DownloadEffect(0, &handle, effect.Get(), EffectBuilder::kAllParameters | DIEP_START);
    rig.Tick();
    // 127 * 5000 / 10000 = 63.5, rounded to 64: X byte 64 + 128 = 0xC0.
    EXPECT_TRUE(rig.sim.WaitForCommand({0x51, 0x08, 0xC0, 0x80}));
}

// A joystick thread whose first write fails, as a write that completes with
// an error would.
class FirstWriteFails : public CJoystickSimThread {
public:
    using CJoystickSimThread::CJoystickSimThread;
    // Keeps bytes 1-4 (after the report id) of every attempt, then fails the first attempt by
    // returning 0 without passing it on, so the device never receives that report.
    int WriteReport(uint8_t* buffer, uint32_t length) override {
        written.emplace_back(buffer + 1, buffer + 5);
        if (written.size() == 1)
            return 0;
        return CJoystickSimThread::WriteReport(buffer, length);
    }
    std::vector<std::vector<uint8_t>> written;
};

// Tick(0) makes the first release attempt, which fails. Because the release was not taken, the
// next tick must try it again: written[1][0] is 0x53, and that second attempt is the one the
// device records.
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
    // -127 + 128 = 1 is below the Haskel's low limit 8, so the X byte comes out as 0x08.
    rig.Tick();
    // Haskel's curve threshold is 9000 and the effective gain 10000, so the
    // force goes through the bent curve; -127 stays -127 (curve[127] = 127).
    EXPECT_TRUE(rig.sim.WaitForCommand({0x11, 0x08, 0x08}));
}

TEST(WheelTick, ThreeStrongestNativeConditionsTakeTheSlotsByIndex) {
    // A hi-res wheel with four native springs of falling strength.
    class Wheel : public CVForceDevice {
    public:
        // MakeSimThread returns nullptr, and Put places effects straight into m_effects without
        // DownloadEffect, so the rig's thread alone sees these springs.
        Wheel() : CVForceDevice(DeviceModels::Yarrick) {}
        std::unique_ptr<CSimThread> MakeSimThread() override { return nullptr; }
        void Put(uint32_t slot, std::unique_ptr<CEffect> e) { m_effects[slot] = std::move(e); }
    };
    HandTickedKind<Wheel, CWheelSimThread> rig(DeviceModels::Yarrick.productId);
    // Slots 5, 9 and 2 hold the three strongest springs. Ordered by effect index, highest first,
    // they fill device slots 0-2 as 9, 5, 2; slot 7 with 6000 is left out.
    const uint32_t slots[4] = {5, 9, 2, 7};
    const LONG coefficients[4] = {9000, 8000, 7000, 6000};
    for (int i = 0; i < 4; ++i) {
        DICONDITION c{0, coefficients[i], coefficients[i], 10000, 10000, 0};
        EffectBuilder builder;
        builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
        auto spring = std::make_unique<CHiResWheelSpringEffect>();
        // DIEP_START marks each spring as started, so it takes part in the choice.
        spring->SetParameters(EffectBuilder::kAllParameters | DIEP_START, builder.Get());
        rig.device.Put(slots[i], std::move(spring));
    }
    rig.Tick();
    EXPECT_EQ(9, rig.thread->GetNativeOwner(0));
    EXPECT_EQ(5, rig.thread->GetNativeOwner(1));
    EXPECT_EQ(2, rig.thread->GetNativeOwner(2));
}

// A native wheel spring of a given load.
class FixedLoadSpring : public CWheelSpringEffect {
public:
    // The spring is set up and started through the usual parameters, but GetLoad reports the load
    // given here, so each case controls the ranking directly.
    explicit FixedLoadSpring(uint32_t load) : m_load(load) {
        DICONDITION c{0, 5000, 5000, 10000, 10000, 0};
        EffectBuilder builder;
        builder.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
        SetParameters(EffectBuilder::kAllParameters | DIEP_START, builder.Get());
    }
    uint32_t GetLoad() override { return m_load; }

protected:
    // Writes nothing, because these tests check only which effect owns which device slot.
    void FillReport(uint8_t*, const DICONDITION&, uint32_t, uint32_t, uint32_t) override {}

private:
    uint32_t m_load;
};

TEST(WheelTick, StrongestNativeConditionsAreChosenByLoadThenSlot) {
    class Wheel : public CVForceDevice {
    public:
        Wheel() : CVForceDevice(DeviceModels::Yarrick) {}
        std::unique_ptr<CSimThread> MakeSimThread() override { return nullptr; }
        void Put(uint32_t slot, std::unique_ptr<CEffect> e) { m_effects[slot] = std::move(e); }
    };
    // One native spring to place: the effect slot it goes in and the load it reports.
    struct Native {
        uint32_t slot;
        uint32_t load;
    };
    struct Case {
        const char* name;
        std::vector<Native> natives;
        // Expected owner effect slot for device slots 0-2, with -1 where no effect is expected.
        int32_t owners[3];
    };
    // Of equal loads the lower slots are taken, empty slots counting as
    // load 0 in their place; the three chosen go to the device slots by
    // effect index, highest first.
    const Case cases[] = {
        {"falling loads", {{5, 90}, {9, 80}, {2, 70}, {7, 60}}, {9, 5, 2}},
        {"all equal", {{1, 50}, {3, 50}, {5, 50}, {7, 50}}, {5, 3, 1}},
        {"equal at the cut", {{10, 90}, {4, 40}, {20, 40}, {30, 40}}, {20, 10, 4}},
        {"two natives", {{6, 30}, {2, 70}}, {6, 2, -1}},
        {"load 0 in slot 0", {{0, 0}}, {0, -1, -1}},
        {"load 0 behind empty slots", {{3, 5}, {10, 0}}, {3, -1, -1}},
    };
    // Example, "equal at the cut": load 90 at slot 10 comes first. Among the three loads of 40,
    // slots 4 and 20 beat slot 30. The chosen slots {10, 4, 20}, highest first, give owners 20,
    // 10, 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so no spring or owner carries over from the case before.
        HandTickedKind<Wheel, CWheelSimThread> rig(DeviceModels::Yarrick.productId);
        for (const Native& n : c.natives)
            rig.device.Put(n.slot, std::make_unique<FixedLoadSpring>(n.load));
        rig.Tick();
        for (uint32_t d = 0; d < 3; ++d)
            EXPECT_EQ(c.owners[d], rig.thread->GetNativeOwner(d)) << "device slot " << d;
    }
}

// A joystick whose thread runs, with one constant force on trigger button
// instance 2 (HID button 3).
struct TriggeredJoystick {
    // Init is used here, so the device runs its own thread against the simulated device. Both
    // effects are downloaded without DIEP_START, which leaves any start to the trigger button.
    TriggeredJoystick() : sim(DeviceModels::Pellith.productId) {
        EXPECT_EQ(S_OK, device.Init(0));
        DICONSTANTFORCE force{10000};
        EffectBuilder infinite;
        infinite.TypeSpecific(force);
        // Get returns a const pointer, and the trigger button is set on the builder's own
        // structure before the download.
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
    // Reads the playing state under the device mutex, with a wait limit, and turns a mutex that
    // stays held into a test failure rather than a hang.
    bool Playing(uint32_t handle) {
        if (device.Lock(kWaitLimitMs) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "the device mutex stayed held";
            return false;
        }
        const bool playing = device.GetEffect(handle - 1)->IsPlaying() != 0;
        device.Unlock();
        return playing;
    }
    // Polls up to 500 times at 10 ms, about 5 seconds, for the state to reach the wanted value.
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

TEST(TriggerButtons, PressStartsAndReleaseStopsTheEndlessOnly) {
    TriggeredJoystick rig;
    ASSERT_FALSE(rig.Playing(rig.infiniteHandle));
    // Bit 2 of the button mask is button instance 2, the trigger of both effects; axes 128 are
    // centred.
    ASSERT_TRUE(rig.sim.SendInput(128, 128, 1u << 2));
    EXPECT_TRUE(rig.WaitPlaying(rig.infiniteHandle, true));
    EXPECT_TRUE(rig.WaitPlaying(rig.finiteHandle, true));
    ASSERT_TRUE(rig.sim.SendInput(128, 128, 0));
    EXPECT_TRUE(rig.WaitPlaying(rig.infiniteHandle, false));
    // On release only the effect without a duration stops; the 60-second effect keeps playing.
    EXPECT_TRUE(rig.Playing(rig.finiteHandle)) << "an effect with a duration runs on";
}

// A joystick thread fed input reports by hand.
class HandFedThread : public CJoystickSimThread {
public:
    using CJoystickSimThread::CJoystickSimThread;
    // Copies a report into the thread's input buffer, so ProcessTriggerButtons can run without any
    // read from the device.
    void Feed(const std::vector<BYTE>& report) {
        std::copy(report.begin(), report.end(), InputBuffer());
    }
};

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
    // This thread is built but never started; the reader below calls its trigger processing
    // directly.
    HandFedThread thread(&device);
    std::atomic<bool> done{false};
    // The test holds the device mutex, so the reader must block inside ProcessTriggerButtons until
    // Unlock.
    ASSERT_EQ(WAIT_OBJECT_0, device.Lock(kWaitLimitMs)); // as a DirectInput call in progress would
    BoundedThread reader(
        [&] {
            thread.Feed(FakeHidApi::Report(128, 128, 1u << 2));
            thread.ProcessTriggerButtons();
            done = true;
        },
        "the input reader");
    // After 100 ms the reader must still be waiting, and the effect untouched.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(done);
    EXPECT_EQ(0u, device.GetEffect(handle - 1)->IsPlaying());
    device.Unlock();
    // Once the mutex is released the reader finishes, and the press must have started the effect.
    reader.join();
    ASSERT_EQ(WAIT_OBJECT_0, device.Lock(kWaitLimitMs));
    EXPECT_NE(0u, device.GetEffect(handle - 1)->IsPlaying());
    device.Unlock();
}

TEST(InputReading, StopsAtTheFirstReadError) {
    TriggeredJoystick rig;
    ASSERT_TRUE(rig.sim.SendInput(128, 128, 0));
    std::this_thread::sleep_for(50ms);
    // From here the recorder disconnects the pipe, so the driver's later reads fail.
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
    // The stop below must still finish while the device is paused; the sleep lets the running
    // thread reach its paused state first.
    ASSERT_EQ(S_OK, device.SendForceFeedbackCommand(DISFFC_PAUSE));
    std::this_thread::sleep_for(30ms);
    // Release returns 0 and clears the device's thread.
    EXPECT_EQ(0, device.Release());
    EXPECT_EQ(nullptr, device.GetSimThread());
    // The stop sequence ends with the stop-all report.
    EXPECT_TRUE(sim.WaitForCommand({0xF3}));
}

TEST(WheelTick, AChangeOfYAloneWritesNothing) {
    // East makes X full (0xFF). The later south effect changes only Y, and this wheel writes
    // nothing for that.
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
    // Only the first force report is recorded; the Y change produced no write.
    EXPECT_EQ(1u, rig.sim.Count());
}

// Sixteen ticks at the same force give exactly two identical reports, the first and one repeat.
// Motor a from X is 127 * 2 = 254 (0xFE) at byte 3 of the whole report, report id 0x00 included.
TEST(RumbleTick, AnUnchangedValueIsSentAgainEverySixteenthTick) {
    HandTickedKind<CVKrandelRumbleDevice, CKrandelRumbleSimThread> rig(
        DeviceModels::Krandel.productId);
    DICONSTANTFORCE force{10000};
    EffectBuilder east;
    east.Polar(9000).TypeSpecific(force);
    rig.Download(0, east);
    for (int i = 0; i < 16; ++i)
        rig.Tick();
    ASSERT_TRUE(rig.sim.WaitForCount(2));
    std::this_thread::sleep_for(50ms); // room for a report too many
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
    // Effect type 7 is the spring, as in the Rubeck test below.
    const uint32_t handle = rig.Download(7, spring);
    rig.Tick();
    // Report id 2; X spring record 0 at bytes 7-14: -32767, 32767, 127, 127, 32767.
    ASSERT_TRUE(rig.sim.WaitFor([](const auto& r) {
        return r.size() >= 15 && r[0] == 0x02 && r[7] == 0x01 && r[8] == 0x80 && r[9] == 0xFF &&
               r[10] == 0x7F && r[11] == 0x7F && r[12] == 0x7F && r[13] == 0xFF && r[14] == 0x7F;
    }));
    ASSERT_EQ(S_OK, rig.device.StopEffect(handle));
    // Cleared first, so the wait below can match only a report written after the stop.
    rig.sim.Clear();
    rig.Tick();
    const auto cleared =
        rig.sim.WaitFor([](const auto& r) { return r.size() >= 15 && r[0] == 0x02; });
    ASSERT_TRUE(cleared);
    // With no playing spring, the X spring record bytes 7-14 come out zero.
    for (size_t i = 7; i < 15; ++i)
        EXPECT_EQ(0, (*cleared)[i]) << i;
}

// A whole 65-byte output report: the report id, then the named bytes from
// byte 1 on, every other byte 0.
SimulatedLegacyDevice::Report WholeReport(uint8_t reportId, std::vector<uint8_t> bytes) {
    // 65 bytes, matching the default output length the rigs use.
    SimulatedLegacyDevice::Report report(65, 0);
    report[0] = reportId;
    std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
    return report;
}

// Waits until the device has received `count` reports and returns them.
std::vector<SimulatedLegacyDevice::Report> WaitForReports(SimulatedLegacyDevice& sim,
                                                          size_t count) {
    // Polls up to 500 times at 10 ms; the extra 30 ms then gives a report too many the time to
    // arrive, so callers can check an exact count.
    for (int i = 0; i < 500 && sim.Count() < count; ++i)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(30ms); // nothing more may follow
    return sim.Reports();
}

// A constant force of full magnitude in a polar direction (hundredths of a
// degree); 0 is north (+Y), 9000 east (+X).
EffectBuilder FullForce(LONG hundredths) {
    DICONSTANTFORCE force{10000};
    EffectBuilder effect;
    effect.Polar(hundredths).TypeSpecific(force);
    return effect;
}

TEST(JoystickTick, ForceReportsCarryXAndTheInvertedY) {
    // Full force 127 in each direction: X byte f + 128, Y byte 128 - f.
    struct Case {
        LONG direction;
        uint8_t x;
        uint8_t y;
    };
    // Example, 27000 (-X): X byte -127 + 128 = 0x01, Y centred. 0 (+Y): Y byte 128 - 127 = 0x01.
    const Case cases[] = {
        {9000, 0xFF, 0x80}, {27000, 0x01, 0x80}, {0, 0x80, 0x01}, {18000, 0x80, 0xFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        HandTicked rig;
        EffectBuilder effect = FullForce(c.direction);
        const uint32_t handle = rig.Download(0, effect);
        rig.Tick();
        // Stopping the only effect makes the next tick write the release.
        ASSERT_EQ(S_OK, rig.device.StopEffect(handle));
        rig.Tick();
        const auto reports = WaitForReports(rig.sim, 2);
        ASSERT_EQ(2u, reports.size());
        EXPECT_EQ(WholeReport(0, {0x51, 0x08, c.x, c.y}), reports[0]);
        EXPECT_EQ(WholeReport(0, {0x53}), reports[1]) << "all forces gone: release";
    }
}

TEST(WheelTick, ReleaseFollowsTheXByteAlone) {
    // The wheel sends 13 whenever its X byte is 0x80, even with a Y force.
    HandTickedKind<CVYarrickWheelDevice, CWheelSimThread> rig(DeviceModels::Yarrick.productId);
    // The first tick, with no force, writes 0x13 because the X byte is 0x80.
    rig.Tick();
    EffectBuilder east = FullForce(9000);
    const uint32_t handle = rig.Download(0, east);
    rig.Tick();
    ASSERT_EQ(S_OK, rig.device.StopEffect(handle));
    EffectBuilder north = FullForce(0);
    rig.Download(0, north);
    // After east stops, north leaves X at 0x80, so 0x13 follows even though a Y force now plays.
    rig.Tick();
    const auto reports = WaitForReports(rig.sim, 3);
    ASSERT_EQ(3u, reports.size());
    EXPECT_EQ(WholeReport(0, {0x13}), reports[0]);
    EXPECT_EQ(WholeReport(0, {0x11, 0x08, 0xFF, 0x80}), reports[1]);
    EXPECT_EQ(WholeReport(0, {0x13}), reports[2]);
}

// Full force toward +X, then toward +Y, then nothing, on one rumble model.
template <typename Device, typename Thread>
std::vector<SimulatedLegacyDevice::Report> RumbleSequence(uint16_t product) {
    HandTickedKind<Device, Thread> rig(product);
    EffectBuilder east = FullForce(9000);
    const uint32_t first = rig.Download(0, east);
    rig.Tick();
    EXPECT_EQ(S_OK, rig.device.StopEffect(first));
    EffectBuilder north = FullForce(0);
    const uint32_t second = rig.Download(0, north);
    rig.Tick();
    EXPECT_EQ(S_OK, rig.device.StopEffect(second));
    rig.Tick();
    return WaitForReports(rig.sim, 3);
}

TEST(RumbleTick, EachModelBuildsItsOwnReports) {
    // Motor bytes |127| * 2 = 254: a from X, b from Y.
    struct Case {
        const char* model;
        std::vector<SimulatedLegacyDevice::Report> reports;
        std::vector<SimulatedLegacyDevice::Report> expected;
    };
    // Krandel layout: command 0x51, motor a at byte 3, motor b at byte 5; no force gives the
    // stop-all byte 0xF3.
    const std::vector<SimulatedLegacyDevice::Report> krandelStyle = {
        WholeReport(0, {0x51, 0x00, 0xFE, 0x00, 0x00}),
        WholeReport(0, {0x51, 0x00, 0x00, 0x00, 0xFE}), WholeReport(0, {0xF3})};
    // Report id 3 replaces the builders' own first byte 0x03.
    const std::vector<SimulatedLegacyDevice::Report> mirrickStyle = {
        WholeReport(3, {0x42, 0x00, 0xFE, 0x00}), WholeReport(3, {0x42, 0x00, 0x00, 0xFE}),
        WholeReport(3, {0x42, 0x00, 0x00, 0x00})};
    // Each RumbleSequence runs while the table is built, and the comparisons come afterwards.
    const Case cases[] = {
        {"Krandel",
         RumbleSequence<CVKrandelRumbleDevice, CKrandelRumbleSimThread>(
             DeviceModels::Krandel.productId),
         krandelStyle},
        {"Corvel",
         RumbleSequence<CVCorvelRumbleDevice, CCorvelRumbleSimThread>(
             DeviceModels::Corvel.productId),
         krandelStyle},
        {"Wendrel",
         RumbleSequence<CVWendrelRumbleDevice, CWendrelRumbleSimThread>(
             DeviceModels::Wendrel.productId),
         krandelStyle},
        {"Mirrick",
         RumbleSequence<CVMirrickRumbleDevice, CMirrickRumbleSimThread>(
             DeviceModels::Mirrick.productId),
         mirrickStyle},
        {"Brillow",
         RumbleSequence<CVBrillowRumbleDevice, CBrillowRumbleSimThread>(
             DeviceModels::Brillow.productId),
         mirrickStyle},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.reports) << c.model;
}

TEST(FlightControllerTick, ForcesAreSignedSixteenBitWithXInverted) {
    HandTickedKind<CVIslindJoystickDevice, CIslindSimThread> rig(DeviceModels::Islind.productId);
    EffectBuilder east = FullForce(9000);
    const uint32_t first = rig.Download(0, east);
    rig.Tick();
    ASSERT_EQ(S_OK, rig.device.StopEffect(first));
    EffectBuilder north = FullForce(0);
    // The east effect is stopped first, so the second report carries Y alone and X goes back to
    // zero.
    rig.Download(0, north);
    rig.Tick();
    const auto reports = WaitForReports(rig.sim, 2);
    ASSERT_EQ(2u, reports.size());
    // x 127: -MulDiv(127, 32767, 127) = -32767 = 0x8001 at bytes 1-2.
    SimulatedLegacyDevice::Report expected(65, 0);
    expected[0] = 0x02;
    expected[1] = 0x01;
    expected[2] = 0x80;
    EXPECT_EQ(expected, reports[0]);
    // y 127: 32767 = 0x7FFF at bytes 31-32.
    expected[1] = expected[2] = 0;
    expected[31] = 0xFF;
    expected[32] = 0x7F;
    EXPECT_EQ(expected, reports[1]);
}

TEST(FlightControllerTick, DamperRecordsHoldLevelsAndSaturation) {
    HandTickedKind<CVIslindJoystickDevice, CIslindSimThread> rig(DeviceModels::Islind.productId);
    // cn -5000 -> MulDiv(-5000, 127, 10000) = -64 (0xC0); cp 10000 -> 127;
    // saturation 2500 -> MulDiv(2500, 32767, 10000) = 8192 (0x2000).
    DICONDITION c{0, 10000, -5000, 2500, 10000, 0};
    EffectBuilder damper;
    damper.Cartesian({EffectBuilder::Axis(1)}, {1}).TypeSpecific(c);
    // Effect type 8 is the damper here, put on axis 1 (Y).
    rig.Download(8, damper);
    rig.Tick();
    const auto reports = WaitForReports(rig.sim, 1);
    ASSERT_FALSE(reports.empty());
    const auto& r = reports.back();
    ASSERT_GE(r.size(), 64u);
    // On Y (axis instance 1): Y damper record 0 at bytes 53-56, X empty.
    EXPECT_EQ((std::vector<uint8_t>{0xC0, 0x7F, 0x00, 0x20}),
              std::vector<uint8_t>(r.begin() + 53, r.begin() + 57));
    // The X damper record at bytes 23-30 must stay all zero.
    for (size_t i = 23; i < 31; ++i)
        EXPECT_EQ(0, r[i]) << i;
}

TEST(JoystickTick, NativeConditionReportsFollowTheForceReportAfterTheReportId) {
    // A low-res joystick with a native spring on X: the tick hands it the
    // condition slots, writes its own release, then the spring's report
    // from the ring with the report id in front.
    HandTickedKind<CVRubeckJoystickDevice, CJoystickSimThread> rig(
        DeviceModels::Rubeck.productId, 65, [](SimulatedLegacyDevice& sim) {
            // X calibration from 0 through the centre 32768 to 65535, replacing the default 0,
            // 128, 255 before the device is opened.
            sim.locator.joysticks[0].x = {DI_OK, 0, 32768, 65535};
        });
    DICONDITION c{0, 10000, 10000, 10000, 10000, 0};
    EffectBuilder spring;
    spring.Cartesian({EffectBuilder::Axis(0)}, {1}).TypeSpecific(c);
    const uint32_t handle = rig.Download(7, spring);
    // Ties the spring to the hand-ticked thread, so its reports go into the ring this thread
    // writes out.
    rig.device.GetEffect(handle - 1)->SetOwner(rig.thread.get()); // the hand-ticked thread
    rig.Tick();
    // Scaled X calibration 0, 32768, 65535: both edges 32768 >> 8 = 128.
    // Levels MulDiv(9000, 7, 9000) = 7 each way. Saturation 100 with the
    // Rubeck's centring level 100: 100 + 100 > 101 limits it to 1.
    const auto reports = WaitForReports(rig.sim, 2);
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ(WholeReport(0, {0x53}), reports[0]);
    EXPECT_EQ(WholeReport(0, {0x21, 0x01, 0x80, 0x80, 0x77, 0x00, 0x01}), reports[1]);
    rig.sim.Clear();
    // Stopping the spring gives a 0x23 report with the same parameters, followed by 0x83.
    ASSERT_EQ(S_OK, rig.device.StopEffect(handle));
    rig.Tick();
    const auto stopped = WaitForReports(rig.sim, 2);
    ASSERT_EQ(2u, stopped.size());
    EXPECT_EQ(WholeReport(0, {0x23, 0x01, 0x80, 0x80, 0x77, 0x00, 0x01}), stopped[0]);
    EXPECT_EQ(WholeReport(0, {0x83}), stopped[1]);
}

TEST(SimThreadStop, DrainsTheRingThenWritesStopAll) {
    // Joystick and wheel alike: entries after the report id, then F3.
    const auto check = [](auto& rig) {
        const uint8_t first[64] = {0x21, 0x0B, 0x11};
        const uint8_t second[64] = {0x83, 0x0C, 0x22};
        ASSERT_EQ(1, rig.thread->QueueReport(first, sizeof first));
        ASSERT_EQ(1, rig.thread->QueueReport(second, sizeof second));
        // Run(true) takes the stop path and returns false. The two ring entries come out in queue
        // order, each after report id 0, and 0xF3 follows them.
        EXPECT_FALSE(rig.thread->Run(true));
        const auto reports = WaitForReports(rig.sim, 3);
        ASSERT_EQ(3u, reports.size());
        EXPECT_EQ(WholeReport(0, {0x21, 0x0B, 0x11}), reports[0]);
        EXPECT_EQ(WholeReport(0, {0x83, 0x0C, 0x22}), reports[1]);
        EXPECT_EQ(WholeReport(0, {0xF3}), reports[2]);
    };
    HandTicked joystick;
    check(joystick);
    HandTickedKind<CVYarrickWheelDevice, CWheelSimThread> wheel(DeviceModels::Yarrick.productId);
    check(wheel);
}

TEST(SimThreadStop, FlightControllerEntriesReplaceTheReportIdThenZeros) {
    HandTickedKind<CVIslindJoystickDevice, CIslindSimThread> rig(DeviceModels::Islind.productId);
    // The entry's byte 0 (0x7E) is not sent; bytes 1 onward, including byte 63, are.
    uint8_t entry[64] = {0x7E, 0x01, 0x02};
    entry[63] = 0x3F;
    ASSERT_EQ(1, rig.thread->QueueReport(entry, sizeof entry));
    EXPECT_FALSE(rig.thread->Run(true));
    const auto reports = WaitForReports(rig.sim, 2);
    ASSERT_EQ(2u, reports.size());
    // The entry's own byte 0 gives way to the report id 2.
    SimulatedLegacyDevice::Report whole(65, 0);
    whole[0] = 0x02;
    whole[1] = 0x01;
    whole[2] = 0x02;
    whole[63] = 0x3F;
    EXPECT_EQ(whole, reports[0]);
    SimulatedLegacyDevice::Report zeros(65, 0);
    zeros[0] = 0x02;
    // Instead of 0xF3, this controller's stop ends with a report that is all zeros after the
    // report id.
    EXPECT_EQ(zeros, reports[1]);
}

} // namespace
} // namespace ffbtest::legacy
