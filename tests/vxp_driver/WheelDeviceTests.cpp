// One wheel: effect records downloaded into the simulated wheel's slots,
// states, gains, the rotation range, the LEDs and the expired forces.
#include "core/immediate_executor.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/SimulatedWheelDevice.hpp"
#include "vxp_driver/wheel/WheelDevice.hpp"

#include <gtest/gtest.h>

#include <variant>

namespace ffbtest::vxp {
namespace {

using Norv::DirectInput::EffectState;
using Norv::Portix::Device;
using Norv::Wheel::EscapeCommands;

// direct_input exists from the start of each test. pair() builds a fresh simulated wheel and wraps
// it with the immediate executor, attached to the current direct_input.
class WheelDevice : public ::testing::Test {
protected:
    // pair() may be called again in one test and replaces both sim and wrapper. Tests that need a
    // fresh DirectInput device therefore replace direct_input before pairing.
    void pair(int product_id = 0x1A0E) {
        sim = std::make_unique<SimulatedWheelDevice>(product_id);
        wrapper = Device::from_portix(sim->device, portix::immediate_executor());
        ASSERT_NE(wrapper, nullptr);
        wrapper->set_direct_input(direct_input);
    }
    // Every download asks for kAllParameters plus any extra flags, such as DIEP_START. A failed
    // download is reported through EXPECT, and the returned handle is whatever the store left, 0
    // if it set none.
    DWORD download(DWORD effect_id, EffectDescription& description, DWORD extra = 0) {
        DWORD handle = 0;
        EXPECT_TRUE(direct_input->effects().download(effect_id, &handle, description.get(),
                                                     kAllParameters | extra, nullptr));
        return handle;
    }
    Norv::DirectInput::Effect record(DWORD handle) {
        return *present(direct_input->effects().find(handle), "the effect of the handle");
    }

    std::shared_ptr<FakeDirectInputDevice> direct_input = MakeDirectInputDevice(10000);
    std::unique_ptr<SimulatedWheelDevice> sim;
    std::shared_ptr<Device> wrapper;
};

TEST_F(WheelDevice, ANewPlayingEffectIsDownloadedStartedAndGetsItsSlot) {
    pair();
    EffectDescription description;
    description.duration_us(2000000).block(DICONSTANTFORCE{5000});
    const DWORD handle = download(EffectId::Constant, description, DIEP_START);
    ASSERT_TRUE(wrapper->updateEffect(handle));
    // On a fresh wheel the first effect gets slot 1. Slot 0 in the record means the effect is not
    // on the wheel.
    EXPECT_EQ(record(handle).slot(), 1u);
    auto stored = sim->force->effect(1);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->play);
    // The 2000000 µs duration arrives as 2000 ms.
    EXPECT_EQ(stored->duration, 2000);
    EXPECT_EQ(stored->state, 2) << "started by the download, no state request";

    // The next update goes into the same slot and sets the state.
    direct_input->effects().stop(handle);
    ASSERT_TRUE(wrapper->updateEffect(handle));
    // Still only slot 1 is stored: the second update reused the record's slot instead of taking a
    // new one.
    EXPECT_EQ(sim->force->stored_slots(), (std::vector<std::uint8_t>{1}));
    EXPECT_EQ(present(sim->force->effect(1), "the wheel's effect in slot 1")->state, 1);
}

// The forms that do not wait for the wheel: a stored effect's update goes
// into the slot its record holds and is followed by its state, and the
// future is ready once the wheel has both. A new effect still waits for the
// slot the wheel chooses, which the next message may need.
TEST_F(WheelDevice, UpdatesSentWithoutWaitingEndWithTheWheelHoldingThem) {
    pair();
    EffectDescription description;
    description.block(DICONSTANTFORCE{5000});
    const DWORD handle = download(EffectId::Constant, description, DIEP_START);
    get_in_time(wrapper->sendEffectUpdate(handle));
    EXPECT_EQ(record(handle).slot(), 1u) << "known when the call returns";
    ASSERT_TRUE(sim->force->effect(1));
    // Magnitude 5000 of 10000 arrives at offset 6 as 0x3FFF, half of full scale 0x7FFF rounded
    // down.
    EXPECT_EQ(sim->word_at(1, 6), 0x3FFF);

    // In the two state-alone cases, magnitude 10000 was already downloaded in the case before. The
    // word at offset 6 reads 0x7FFF whichever message carried it.
    struct Case {
        const char* what;
        int magnitude;
        bool playing;
        bool state_only;
    } cases[] = {
        {"stopped with a new magnitude", -2500, false, false},
        {"started with another", 10000, true, false},
        {"stopped, state alone", 10000, false, true},
        {"started, state alone", 10000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        description.block(DICONSTANTFORCE{c.magnitude});
        DWORD same = handle;
        // Downloading only DIEP_TYPESPECIFICPARAMS into the same handle changes the magnitude in
        // the store and leaves the wheel untouched until a send.
        ASSERT_TRUE(direct_input->effects().download(EffectId::Constant, &same, description.get(),
                                                     DIEP_TYPESPECIFICPARAMS, nullptr));
        if (c.playing) {
            direct_input->effects().start(handle);
        } else {
            direct_input->effects().stop(handle);
        }
        auto sent =
            c.state_only ? wrapper->sendEffectState(handle) : wrapper->sendEffectUpdate(handle);
        get_in_time(sent);
        EXPECT_EQ(sim->force->stored_slots(), (std::vector<std::uint8_t>{1}));
        // -2500 maps to -2500/10000 × 0x7FFF = -8191.75, cut to -8191, which is -0x1FFF. 10000 is
        // full scale, 0x7FFF.
        EXPECT_EQ(sim->word_at(1, 6), c.magnitude < 0 ? -0x1FFF : 0x7FFF);
        EXPECT_EQ(present(sim->force->effect(1), "the wheel's effect in slot 1")->state,
                  c.playing ? 2 : 1);
    }

    // Nothing to send for an effect never on the wheel, or one destroyed.
    pair();
    // The re-pair gave a wheel with no slots. This effect is downloaded without DIEP_START, so it
    // has never gone to the wheel.
    const DWORD unsent = download(EffectId::Constant, description);
    get_in_time(wrapper->sendEffectState(unsent));
    EXPECT_TRUE(sim->force->stored_slots().empty());
    direct_input->effects().remove(unsent);
    // After remove, the stale handle still yields a future that completes, and nothing reaches the
    // wheel.
    get_in_time(wrapper->sendEffectUpdate(unsent));
    EXPECT_TRUE(sim->force->stored_slots().empty());
}

// A stored effect sent again puts the same frames on the wire whether the
// driver waits for the wheel's answers or not: its record into its slot, then
// its state. Every parameter, time and level differs from every other, so one
// sent in another's place on either path shows. The damper goes to a wheel
// that gets it softened.
TEST_F(WheelDevice, AnUpdateSentWithoutWaitingSendsWhatAWaitingOneSends) {
    struct Case {
        const char* what;
        DWORD id;
        int product_id;
        std::variant<DICONSTANTFORCE, DIPERIODIC, DIRAMPFORCE, DICONDITION> block;
    };
    const Case cases[] = {
        {"constant", EffectId::Constant, 0x1A0E, DICONSTANTFORCE{7000}},
        {"sine", EffectId::Sine, 0x1A0E, DIPERIODIC{6000, -3000, 9000, 250000}},
        {"sawtooth down", EffectId::SawtoothDown, 0x1A0E, DIPERIODIC{4500, 2500, 27000, 80000}},
        {"ramp", EffectId::Ramp, 0x1A0E, DIRAMPFORCE{-4000, 8000}},
        {"spring", EffectId::Spring, 0x1A0E, DICONDITION{1500, 7000, -5000, 9000, 6000, 500}},
        {"damper, softened", EffectId::Damper, 0x1A30,
         DICONDITION{-1200, 6400, 3600, 8800, 7700, 1100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own DirectInput device so handles and slots from the case before do
        // not carry over.
        direct_input = MakeDirectInputDevice(10000);
        pair(c.product_id);
        EffectDescription description;
        description.duration_us(2100000).start_delay_us(350000);
        description.envelope(1000, 300000, 2000, 400000);
        std::visit([&](const auto& block) { description.block(block); }, c.block);
        const DWORD handle = download(c.id, description, DIEP_START);
        ASSERT_TRUE(wrapper->updateEffect(handle)) << "on the wheel, in its slot";

        // The requests are cleared so that frames() holds only the second, waiting update, with
        // the first already having placed the effect in its slot.
        sim->device->clear_requests();
        ASSERT_TRUE(wrapper->updateEffect(handle));
        const std::vector<Bytes> waited = sim->device->frames();
        ASSERT_EQ(waited.size(), 2u) << "the record, then the state";

        sim->device->clear_requests();
        get_in_time(wrapper->sendEffectUpdate(handle));
        // The future form must put exactly the bytes of the waiting form on the wire, in the same
        // order.
        EXPECT_EQ(sim->device->frames(), waited);
    }
}

TEST_F(WheelDevice, EveryFamilyTravelsInItsOwnRecord) {
    pair();
    struct Case {
        DWORD id;
        std::uint8_t type;
        std::size_t size;
    };
    const Case cases[] = {{EffectId::Constant, 0, 16}, {EffectId::Ramp, 10, 18},
                          {EffectId::Square, 2, 22},   {EffectId::SawtoothDown, 5, 22},
                          {EffectId::Spring, 6, 18},   {EffectId::Friction, 8, 18},
                          {EffectId::Inertia, 9, 18}};
    // slot is raised before each lookup, so on this one wheel the n-th case is expected in slot n.
    std::uint8_t slot = 0;
    for (const Case& c : cases) {
        EffectDescription description;
        // The block is picked from the case: size 16 is the constant, type 10 the ramp, size 22
        // the periodic, and the rest are conditions.
        if (c.size == 16) {
            description.block(DICONSTANTFORCE{-10000});
        } else if (c.type == 10) {
            description.block(DIRAMPFORCE{-10000, 10000});
        } else if (c.size == 22) {
            description.block(DIPERIODIC{10000, -10000, 0, 1000});
        } else {
            description.block(DICONDITION{-10000, 10000, -10000, 10000, 10000, 0});
        }
        const DWORD handle = download(c.id, description);
        ASSERT_TRUE(wrapper->updateEffect(handle)) << c.id;
        ++slot;
        const auto stored = sim->force->effect(slot);
        ASSERT_TRUE(stored) << c.id;
        EXPECT_EQ(stored->type, c.type);
        EXPECT_EQ(stored->record.size(), c.size);
        // Downloaded without DIEP_START, so the wheel holds the effect but does not play it.
        EXPECT_FALSE(stored->play);
        // Full scale at offset 6 in every family: the constant's and the
        // ramp's -1.0 is 0x8001; the periodic magnitude and the condition's
        // negative saturation are 1.0, 0x7FFF.
        const bool negative = c.type == 0 || c.type == 10;
        EXPECT_EQ(sim->word_at(slot, 6), negative ? -0x7FFF : 0x7FFF) << c.id;
    }
}

// Every time field of a record holds 16 bits of milliseconds. A longer time
// is sent as the longest the field holds, never as its low bits: 65.536 s
// would become 0, which the wheel plays without end. INFINITE stays 0 where it
// means unlimited; a start delay has no such meaning.
TEST_F(WheelDevice, TimesBeyondTheFieldsAreSentAsTheLongest) {
    struct Case {
        DWORD us;
        std::uint16_t time;  // duration, envelope times, period
        std::uint16_t delay; // start delay
    };
    // Every time field of both effects gets the same microsecond value. 65535999 µs cuts down to
    // 65535 ms. 65536000 µs would be 65536 ms, which the field cannot hold, so it is clamped.
    // 2500000 µs fits as 2500.
    const Case cases[] = {{65535000, 65535, 65535},   {65535999, 65535, 65535},
                          {65536000, 65535, 65535},   {70000000, 65535, 65535},
                          {0xFFFFFFFE, 65535, 65535}, {INFINITE, 0, 65535},
                          {2500000, 2500, 2500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.us);
        direct_input = MakeDirectInputDevice(10000);
        pair();
        EffectDescription constant;
        constant.duration_us(c.us)
            .start_delay_us(c.us)
            .envelope(0, c.us, 0, c.us)
            .block(DICONSTANTFORCE{100});
        EffectDescription sine;
        sine.duration_us(c.us)
            .start_delay_us(c.us)
            .envelope(0, c.us, 0, c.us)
            .block(DIPERIODIC{100, 0, 0, c.us});
        ASSERT_TRUE(wrapper->updateEffect(download(EffectId::Constant, constant)));
        ASSERT_TRUE(wrapper->updateEffect(download(EffectId::Sine, sine)));
        // word_at returns a signed word; casting it back to uint16 lets 65535 compare as 65535
        // rather than -1.
        const auto field = [this](std::uint8_t slot, std::size_t offset) {
            return static_cast<std::uint16_t>(sim->word_at(slot, offset));
        };
        // The constant was downloaded first and sits in slot 1; the sine sits in slot 2.
        for (const std::uint8_t slot : {1, 2}) {
            EXPECT_EQ(present(sim->force->effect(slot),
                              "the wheel's effect in slot " + std::to_string(slot))
                          ->duration,
                      c.time);
            EXPECT_EQ(present(sim->force->effect(slot),
                              "the wheel's effect in slot " + std::to_string(slot))
                          ->start_delay,
                      c.delay);
        }
        EXPECT_EQ(field(1, 9), c.time) << "constant attack time";
        EXPECT_EQ(field(1, 12), c.time) << "constant fade time";
        EXPECT_EQ(field(2, 10), c.time) << "period";
        EXPECT_EQ(field(2, 15), c.time) << "periodic attack time";
        EXPECT_EQ(field(2, 18), c.time) << "periodic fade time";
    }
}

TEST_F(WheelDevice, TheDamperOfASoftenedWheelIsSentHalved) {
    for (const int product : {0x1A30, 0x1A0E}) {
        SCOPED_TRACE(product);
        direct_input = MakeDirectInputDevice(10000);
        pair(product);
        EffectDescription damper;
        // In DICONDITION order: offset 0, positive coefficient -6000, negative coefficient 8000,
        // saturations 10000, dead band 500.
        damper.block(DICONDITION{0, -6000, 8000, 10000, 10000, 500});
        const DWORD handle = download(EffectId::Damper, damper);
        ASSERT_TRUE(wrapper->updateEffect(handle));
        const bool softened = product == 0x1A30;
        // Negative coefficient at 8, dead band at 10, positive coefficient at 14.
        EXPECT_EQ(sim->word_at(1, 8), softened ? 13106 : 26213);
        EXPECT_EQ(sim->word_at(1, 10), softened ? 3276 : 1638);
        EXPECT_EQ(sim->word_at(1, 14), softened ? -9830 : -19660);
        // The DirectInput record keeps the downloaded 500/10000 = 0.05; only the copy sent to the
        // wheel is changed.
        EXPECT_FLOAT_EQ(record(handle).parameters().real(2), 0.05f) << "the record is kept";
    }
}

TEST_F(WheelDevice, StateUpdatesNeedAnEffectOnTheWheel) {
    pair();
    EffectDescription description;
    description.block(DICONSTANTFORCE{100});
    const DWORD handle = download(EffectId::Constant, description);
    direct_input->effects().start(handle);
    // The effect was started before any update, so updateEffect sends it as playing, state 2.
    EXPECT_FALSE(wrapper->updateEffectState(handle)) << "slot 0: not on the wheel yet";
    ASSERT_TRUE(wrapper->updateEffect(handle));
    EXPECT_EQ(present(sim->force->effect(1), "the wheel's effect in slot 1")->state, 2);
    direct_input->effects().pause_all();
    ASSERT_TRUE(wrapper->updateEffectState(handle));
    // pause_all followed by a state update gives state 3 on the wheel.
    EXPECT_EQ(present(sim->force->effect(1), "the wheel's effect in slot 1")->state, 3);
}

TEST_F(WheelDevice, DestroyFreesTheSlotAndForgetsTheRecord) {
    pair();
    EffectDescription description;
    description.block(DICONSTANTFORCE{100});
    const DWORD on_wheel = download(EffectId::Constant, description);
    const DWORD never_sent = download(EffectId::Constant, description);
    ASSERT_TRUE(wrapper->updateEffect(on_wheel));
    // Requests are cleared so that requests() shows only what the destroys send.
    sim->device->clear_requests();

    // Destroying an effect that never reached the wheel still succeeds, and it is removed from the
    // store.
    EXPECT_TRUE(wrapper->destroyEffect(never_sent));
    EXPECT_TRUE(sim->device->requests().empty()) << "nothing to free on the wheel";
    EXPECT_FALSE(direct_input->effects().find(never_sent));

    EXPECT_TRUE(wrapper->destroyEffect(on_wheel));
    EXPECT_TRUE(sim->force->stored_slots().empty());
    EXPECT_FALSE(direct_input->effects().find(on_wheel));
}

// DirectInput destroys an effect while no wheel is there: before the wheel
// was plugged in, or after it was pulled out mid-game. The effect must be
// gone all the same, so the wheel that comes next never gets it.
TEST_F(WheelDevice, AnEffectDestroyedWithoutAWheelStaysGone) {
    for (const bool was_plugged : {false, true}) {
        SCOPED_TRACE(was_plugged ? "wheel pulled out" : "wheel not yet plugged in");
        direct_input = MakeDirectInputDevice(10000);
        EffectDescription description;
        description.block(DICONSTANTFORCE{100});
        // Both downloads go only to the DirectInput store, so they work before any wrapper or
        // wheel exists.
        const DWORD gone = download(EffectId::Constant, description, DIEP_START);
        const DWORD kept = download(EffectId::Constant, description);
        if (was_plugged) {
            pair();
            ASSERT_TRUE(wrapper->updateEffect(gone));
            ASSERT_TRUE(wrapper->updateEffect(kept));
            // clear_portix drops the wheel and keeps the DirectInput side, which is the state
            // after the wheel is pulled out.
            wrapper->clear_portix();
        } else {
            wrapper = Device::from_direct_input(direct_input);
        }

        wrapper->destroyEffect(gone);
        EXPECT_FALSE(direct_input->effects().find(gone));
        // A second destroy of the same handle fails, so the effect was really removed rather than
        // only marked.
        EXPECT_FALSE(direct_input->effects().destroy(gone)) << "the handle is refused";

        SimulatedWheelDevice next;
        // Attaching a wheel sends it the effects left in the store. The fresh wheel gives its
        // first effect slot 1.
        wrapper->attach_portix(next.device, portix::immediate_executor());
        EXPECT_EQ(next.force->stored_slots(), (std::vector<std::uint8_t>{1}));
        EXPECT_EQ(record(kept).slot(), 1u) << "only the kept effect went down";
    }
}

TEST_F(WheelDevice, GainApertureAndReset) {
    pair();
    EXPECT_TRUE(wrapper->setGlobalGain(5000));
    EXPECT_EQ(sim->force->gain_first(), 0x7FFF);
    EXPECT_EQ(sim->force->gain_second(), 0);
    EXPECT_TRUE(wrapper->setWheelAperture(540));
    EXPECT_EQ(std::get<std::uint32_t>(wrapper->getWheelAperture()), 540u);
    EXPECT_TRUE(wrapper->resetAllEffects());
    // resets() counts reset requests the wheel received; exactly one is sent here.
    EXPECT_EQ(sim->force->resets(), 1);
}

TEST_F(WheelDevice, WithoutItsPartsTheWheelDoesNothingAndSaysWhy) {
    pair();
    direct_input.reset(); // DirectInput let go of the device
    EXPECT_FALSE(wrapper->setGlobalGain(5000));
    // The texts are compared verbatim, so changing the wrapper's error messages breaks this test.
    EXPECT_EQ(std::get<std::string>(wrapper->getWheelAperture()),
              "DirectInput Device with not found.");
    wrapper->clear_portix();
    // Now both parts are gone and the feature message is returned, so the missing wheel feature is
    // reported ahead of the missing DirectInput device.
    EXPECT_EQ(std::get<std::string>(wrapper->getWheelAperture()),
              "Feature 8123 (Force Feedback) is not initialized.");
    EXPECT_FALSE(wrapper->resetAllEffects());
    // With no wheel and no DirectInput device left, the wrapper reports itself empty.
    EXPECT_TRUE(wrapper->empty());
}

TEST_F(WheelDevice, ExpiredSlotsStopTheirEffects) {
    pair();
    EffectDescription description;
    description.block(DICONSTANTFORCE{100});
    const DWORD a = download(EffectId::Constant, description, DIEP_START);
    const DWORD b = download(EffectId::Constant, description, DIEP_START);
    ASSERT_TRUE(wrapper->updateEffect(a));
    ASSERT_TRUE(wrapper->updateEffect(b));
    // Slot 9 holds no effect of this store, so only b's slot matches; a keeps playing and b
    // becomes stopped.
    sim->force->expire({9, static_cast<std::uint8_t>(record(b).slot())});
    EXPECT_EQ(record(a).state(), EffectState::Playing);
    EXPECT_EQ(record(b).state(), EffectState::Stopped);
}

TEST_F(WheelDevice, LedCapabilitiesAreReadOnceAndLedsLitByRpm) {
    pair();
    const auto caps = wrapper->ledCaps();
    ASSERT_TRUE(caps.has_value());
    // The simulated wheel reports 10 LEDs in format 1.
    EXPECT_EQ(caps->led_count, 10u);
    EXPECT_EQ(caps->led_format, 1u);
    ASSERT_TRUE(wrapper->playLeds({5000, 3000, 7000}));
    // The last value, 6, is what lit_leds gives for 5000 rpm between 3000 and 7000 in the
    // arithmetic test below.
    EXPECT_EQ(sim->rpm->rpm(), (std::array<std::uint16_t, 3>{1, 10, 6}));
}

TEST(WheelDeviceArithmetic, LitLedsAndDisplayLevels) {
    struct Lit {
        float rpm;
        std::uint16_t lit;
    };
    for (const Lit c : {Lit{2000, 0}, Lit{3000, 1}, Lit{5000, 6}, Lit{6999, 10}, Lit{7000, 10}}) {
        // Below the lower bound none are lit, and the lower bound itself lights 1. Half way lights
        // 6, and the count is capped at 10 from just under the upper bound.
        EXPECT_EQ(Device::lit_leds({c.rpm, 3000, 7000}, 10), c.lit) << c.rpm;
    }
    // 0.5 × 255 = 127.5 comes out as 128. Values outside 0 to 1 clamp to 0 and 255, and NaN gives
    // 0.
    EXPECT_EQ(Device::level_byte(0.5f), 128);
    EXPECT_EQ(Device::level_byte(-1.0f), 0);
    EXPECT_EQ(Device::level_byte(2.0f), 255);
    EXPECT_EQ(Device::level_byte(std::nanf("")), 0);
}

TEST(WheelDeviceMaking, ADeviceWithoutWheelFeaturesMakesNoWheel) {
    // A default FakeDevice has no 0x8123 feature made on it, so no wheel wrapper is built.
    EXPECT_EQ(Device::from_portix(FakeDevice::create(), portix::immediate_executor()), nullptr);
}

} // namespace
} // namespace ffbtest::vxp
