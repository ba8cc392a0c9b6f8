// The driver played through its COM methods on the simulated wheel, on both
// roads: what reaches the wheel's force feedback, byte for byte, and what the
// driver answers back.

#include "device/interfaces/IDevice.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"
#include "tests/support/EscapeTestSupport.hpp"
#include "tests/vxp_driver/end_to_end/RoadFixture.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest::vxp {
namespace {

using support::Payload;

// Escape command numbers, passed as dwCommand.
constexpr DWORD RpmCommand = 0;
constexpr DWORD LedCapsCommand = 3;
constexpr DWORD DisplayCommand = 4;
constexpr DWORD ApertureCommand = 5;

using Roads = ::testing::Types<UsbRoad, PipeRoad>;
template <class Road>
using DriverOnRoads = RoadTest<Road>;
// Every TYPED_TEST below runs once on UsbRoad and once on PipeRoad.
TYPED_TEST_SUITE(DriverOnRoads, Roads);

// The records below, worked by hand: levels per 10000 become fractions,
// scaled by 32767 (signed and saturation words) or 255 (envelope levels) and
// truncated; times in microseconds become milliseconds; INFINITE becomes 0.
struct EffectCase {
    const char* name;
    DWORD effect_id;
    // The one frame the wheel should get for the download, in the spaced hex that new_frames
    // produces.
    std::string record; // slot 00: a new effect
};

DICONSTANTFORCE constant_block() {
    return {5000};
}
DIPERIODIC periodic_block() {
    // Magnitude, offset, phase and period, in DIPERIODIC order; the 50000 µs period becomes 50 ms,
    // 00 32 in the record.
    return {8000, -2000, 35999, 50000};
}
DICONDITION condition_block() {
    // Offset 1000 is the centre 0.1 of the tail: 0.1 × 32767 = 3276.7, truncated to 3276, 0C CC;
    // the -4000 coefficient gives -13106, CC CE.
    return {1000, 6000, -4000, 10000, 5000, 500};
}

// Magnitude 0.8, offset -0.2, period 50 ms, phase 1.0, attack 1.0 over
// 200 ms, fade 0.5 over 300 ms.
const char kPeriodicTail[] = "00 00 00 00 66 65 E6 67 00 32 7F FF FF 00 C8 7F 01 2C 00 00";
// Saturations 0.5 and 1.0, coefficients -0.4 and 0.6, dead band 0.05,
// centre 0.1.
const char kConditionTail[] = "00 00 00 00 3F FF CC CE 06 66 0C CC 4C CC 7F FF";

// Any id other than Constant and Ramp at or below SawtoothDown gets the periodic block and
// envelope, and every id above it gets a condition block, so the order of EffectId decides the
// block.
void describe(DWORD effect_id, EffectDescription& description) {
    if (effect_id == EffectId::Constant) {
        // 2 s becomes 07 D0 and the 250 ms delay 00 FA; the attack level 0.2 × 255 = 51 becomes
        // 33, over 100 ms, 00 64.
        description.duration_us(2000000).start_delay_us(250000).envelope(2000, 100000, 0, 0);
        description.block(constant_block());
    } else if (effect_id == EffectId::Ramp) {
        // The gain halves both ends: -1.0 × 0.5 × 32767 = -16383.5, truncated to -16383, C0 01.
        description.duration_us(1000000).gain(5000).block(DIRAMPFORCE{-10000, 10000});
    } else if (effect_id <= EffectId::SawtoothDown) {
        // Attack level 1.0 becomes FF over 200 ms (00 C8); fade 0.5 gives 127.5, truncated to 7F,
        // over 300 ms (01 2C).
        description.envelope(10000, 200000, 5000, 300000).block(periodic_block());
    } else {
        description.block(condition_block());
    }
}

TYPED_TEST(DriverOnRoads, EveryEffectTypeReachesTheWheelAsItsRecord) {
    this->start_with_wheel();
    const std::string periodic = kPeriodicTail;
    const std::string condition = kConditionTail;
    const EffectCase cases[] = {
        // Magnitude 0.5 for 2000 ms after 250 ms; attack 0.2 over 100 ms.
        {"constant", EffectId::Constant, "f2 00 00 07 D0 00 FA 3F FF 33 00 64 00 00 00 00 00"},
        // -1.0 to 1.0 at gain 0.5, for 1000 ms.
        {"ramp", EffectId::Ramp, "f2 00 0A 03 E8 00 00 C0 01 3F FF 00 00 00 00 00 00 00 00"},
        {"square", EffectId::Square, "f2 00 02 " + periodic},
        {"sine", EffectId::Sine, "f2 00 01 " + periodic},
        {"triangle", EffectId::Triangle, "f2 00 03 " + periodic},
        {"sawtooth up", EffectId::SawtoothUp, "f2 00 04 " + periodic},
        {"sawtooth down", EffectId::SawtoothDown, "f2 00 05 " + periodic},
        {"spring", EffectId::Spring, "f2 00 06 " + condition},
        {"damper", EffectId::Damper, "f2 00 07 " + condition},
        {"inertia", EffectId::Inertia, "f2 00 09 " + condition},
        {"friction", EffectId::Friction, "f2 00 08 " + condition},
    };
    // Each case lands in the next free slot, the first in slot 1 and the eleventh in slot 11.
    std::uint8_t slot = 0;
    for (const EffectCase& c : cases) {
        EffectDescription description;
        describe(c.effect_id, description);
        DWORD handle = 0;
        ASSERT_EQ(this->download(c.effect_id, description, &handle), S_OK) << c.name;
        EXPECT_EQ(this->new_frames(), Texts{c.record}) << c.name;
        ++slot;
        EXPECT_TRUE(this->wheel->force->effect(slot).has_value()) << c.name;
        // A download alone leaves the effect not playing: status 0.
        EXPECT_EQ(this->status(handle), 0u) << c.name;
    }

    // A negative first direction turns the constant force and the periodic
    // offset the other way.
    EffectDescription turned;
    describe(EffectId::Constant, turned);
    // The constant magnitude flips from 3F FF to C0 01, that is -16383.
    turned.direction(-9000);
    DWORD handle = 0;
    ASSERT_EQ(this->download(EffectId::Constant, turned, &handle), S_OK);
    EXPECT_EQ(this->new_frames(), Texts{"f2 00 00 07 D0 00 FA C0 01 33 00 64 00 00 00 00 00"});
    EffectDescription turned_sine;
    describe(EffectId::Sine, turned_sine);
    // Even -1 flips the offset: E6 67 (-0.2) becomes 19 99, that is 6553.
    turned_sine.direction(-1);
    handle = 0;
    ASSERT_EQ(this->download(EffectId::Sine, turned_sine, &handle), S_OK);
    EXPECT_EQ(this->new_frames(),
              Texts{"f2 00 01 00 00 00 00 66 65 19 99 00 32 7F FF FF 00 C8 7F 01 2C 00 00"});

    // A custom force is refused and nothing reaches the wheel.
    EffectDescription custom;
    DIPERIODIC unused{};
    custom.block(unused);
    handle = 0;
    // Effect id 11 is none of the cases above; the call fails before any frame is sent.
    EXPECT_EQ(this->download(11, custom, &handle), E_INVALIDARG);
    EXPECT_EQ(this->new_frames(), Texts{});
}

TYPED_TEST(DriverOnRoads, EffectOperationsReachTheWheelAsTheirFrames) {
    this->start_with_wheel();
    const DWORD id = this->kExternalId;
    EffectDescription description;
    describe(EffectId::Constant, description);
    DWORD handle = 0;
    ASSERT_EQ(this->download(EffectId::Constant, description, &handle), S_OK);
    const std::string tail = " 07 D0 00 FA 3F FF 33 00 64 00 00 00 00 00";
    EXPECT_EQ(this->new_frames(), Texts{"f2 00 00" + tail});

    EXPECT_EQ(this->handled([&](auto& d) { return d.StartEffect(id, handle, 0, 1); }), S_OK);
    // The second byte names slot 1; the third reads 02 after a start here and 01 after a stop
    // further down.
    EXPECT_EQ(this->new_frames(), Texts{"f3 01 02"});
    EXPECT_EQ(this->status(handle), DWORD{DIEGES_PLAYING});

    // A new magnitude (-0.25) while playing: into the same slot, still playing.
    DICONSTANTFORCE weaker{-2500};
    description.block(weaker);
    // Only the type-specific block changes: -2500 gives -0.25 × 32767 = -8191.75, truncated to
    // -8191, E0 01.
    ASSERT_EQ(this->download(EffectId::Constant, description, &handle, DIEP_TYPESPECIFICPARAMS),
              S_OK);
    // The record is rewritten into slot 01 rather than 00, with 0x80 on the type byte, and a start
    // follows, so the effect keeps playing.
    EXPECT_EQ(this->new_frames(),
              (Texts{"f2 01 80 07 D0 00 FA E0 01 33 00 64 00 00 00 00 00", "f3 01 02"}));
    // The same parameters again change nothing and send nothing.
    ASSERT_EQ(this->download(EffectId::Constant, description, &handle, DIEP_TYPESPECIFICPARAMS),
              S_OK);
    // Identical parameters are compared, and nothing is sent.
    EXPECT_EQ(this->new_frames(), Texts{});

    const std::string weak_tail = " 07 D0 00 FA E0 01 33 00 64 00 00 00 00 00";
    EXPECT_EQ(this->handled([&](auto& d) { return d.SendForceFeedbackCommand(id, DISFFC_PAUSE); }),
              S_OK);
    // Pause resends the record with the play bit cleared, then an f3 frame for the slot with 03.
    EXPECT_EQ(this->new_frames(), (Texts{"f2 01 00" + weak_tail, "f3 01 03"}));
    DIDEVICESTATE state{};
    EXPECT_EQ(this->di().GetForceFeedbackState(id, &state), S_OK);
    EXPECT_EQ(state.dwState, DWORD{DIGFFS_PAUSED | DIGFFS_ACTUATORSON});
    EXPECT_EQ(
        this->handled([&](auto& d) { return d.SendForceFeedbackCommand(id, DISFFC_CONTINUE); }),
        S_OK);
    EXPECT_EQ(this->new_frames(), (Texts{"f2 01 80" + weak_tail, "f3 01 02"}));
    EXPECT_EQ(
        this->handled([&](auto& d) { return d.SendForceFeedbackCommand(id, DISFFC_STOPALL); }),
        S_OK);
    EXPECT_EQ(this->new_frames(), (Texts{"f2 01 00" + weak_tail, "f3 01 01"}));
    // StopAll leaves the effect stopped: status 0.
    EXPECT_EQ(this->status(handle), 0u);

    EXPECT_EQ(this->handled([&](auto& d) { return d.StartEffect(id, handle, 0, 1); }), S_OK);
    EXPECT_EQ(this->handled([&](auto& d) { return d.StopEffect(id, handle); }), S_OK);
    EXPECT_EQ(this->new_frames(), (Texts{"f3 01 02", "f3 01 01"}));

    EXPECT_EQ(this->handled([&](auto& d) { return d.DestroyEffect(id, handle); }), S_OK);
    EXPECT_EQ(this->new_frames(), Texts{"f4 01"});
    // Destroy frees slot 1 on the wheel and invalidates the handle, so the next start is refused.
    EXPECT_FALSE(this->wheel->force->effect(1).has_value());
    EXPECT_EQ(this->handled([&](auto& d) { return d.StartEffect(id, handle, 0, 1); }),
              E_INVALIDARG);

    EXPECT_EQ(this->handled([&](auto& d) { return d.SendForceFeedbackCommand(id, DISFFC_RESET); }),
              S_OK);
    EXPECT_EQ(this->new_frames(), Texts{"f1"});
    // Reset reaches the wheel as a bare f1 and is counted once.
    EXPECT_EQ(this->wheel->force->resets(), 1);
}

TYPED_TEST(DriverOnRoads, StatusFollowsTheWheelsExpiredNotifications) {
    this->start_with_wheel();
    const DWORD id = this->kExternalId;
    DWORD first = 0;
    DWORD second = 0;
    EffectDescription description;
    describe(EffectId::Constant, description);
    ASSERT_EQ(this->download(EffectId::Constant, description, &first), S_OK);
    ASSERT_EQ(this->download(EffectId::Constant, description, &second), S_OK);
    // first takes slot 1 and second slot 2.
    this->handled([&](auto& d) { return d.StartEffect(id, first, 0, 1); });
    this->handled([&](auto& d) { return d.StartEffect(id, second, 0, 1); });
    ASSERT_EQ(this->status(first), DWORD{DIEGES_PLAYING});
    this->forget_frames();

    // The wheel says slot 1 ran out, and names a slot it never gave out.
    this->wheel->force->expire({1, 9});
    // Expiry comes from the wheel on another thread, so the status is polled; settle is called on
    // each poll for roads that need it, and PipeRoad's does nothing.
    EXPECT_TRUE(eventually([&] {
        this->road.settle();
        return this->status(first) == 0;
    }));
    // Slot 9 was never given out and changes nothing: the second effect still plays.
    EXPECT_EQ(this->status(second), DWORD{DIEGES_PLAYING});
    this->wheel->force->expire({2});
    EXPECT_TRUE(eventually([&] {
        this->road.settle();
        return this->status(second) == 0;
    }));
    DIDEVICESTATE state{};
    EXPECT_EQ(this->di().GetForceFeedbackState(id, &state), S_OK);
    // With both effects expired, the device reports stopped.
    EXPECT_EQ(state.dwState, DWORD{DIGFFS_STOPPED | DIGFFS_ACTUATORSON});
    EXPECT_EQ(this->new_frames(), Texts{}) << "the wheel is told nothing back";

    // Started again, the effect plays on the wheel and in the status.
    this->handled([&](auto& d) { return d.StartEffect(id, first, 0, 1); });
    // The expired effect starts again in the same slot 1.
    EXPECT_EQ(this->new_frames(), Texts{"f3 01 02"});
    EXPECT_EQ(this->status(first), DWORD{DIEGES_PLAYING});
}

TYPED_TEST(DriverOnRoads, GainRotationRangeLedsAndDisplayReachTheWheel) {
    this->start_with_wheel();
    const DWORD id = this->kExternalId;
    EXPECT_EQ(this->handled([&](auto& d) { return d.SetGain(id, 5000); }), S_OK);
    EXPECT_EQ(this->new_frames(), Texts{"f8 7F FF 00 00"});
    EXPECT_EQ(this->wheel->force->gain_first(), 0x7FFF);

    std::vector<std::uint8_t> input;
    // input lives outside the lambda, so lpvInBuffer points at live bytes for the whole Escape
    // call; each call drains so the wheel's frames are in before they are checked.
    const auto escape = [&](DWORD command, const Payload& payload, void* out, DWORD out_size) {
        input = payload.bytes();
        DIEFFESCAPE block{};
        block.dwSize = sizeof block;
        block.dwCommand = command;
        block.lpvInBuffer = input.data();
        block.cbInBuffer = static_cast<DWORD>(input.size());
        block.lpvOutBuffer = out;
        block.cbOutBuffer = out_size;
        const HRESULT result = this->di().Escape(id, 0, &block);
        this->driver->drain();
        return result;
    };

    // Rotation range 540 degrees, then read back from the wheel.
    EXPECT_EQ(escape(ApertureCommand, Payload(20).put<double>(12, 540.0), nullptr, 0), S_OK);
    // 540 is 0x021C, the two bytes after f6.
    EXPECT_EQ(this->new_frames(), Texts{"f6 02 1C"});
    EXPECT_EQ(this->wheel->force->aperture(), 540);
    double range = 0;
    // With byte 8 set to 1 and an output buffer, the call reads the range back: the wheel gets f5,
    // and its 540 is written to range.
    EXPECT_EQ(escape(ApertureCommand, Payload(20).put<std::uint8_t>(8, 1), &range, sizeof range),
              S_OK);
    EXPECT_EQ(range, 540.0);
    EXPECT_EQ(this->new_frames(), Texts{"f5"});

    // Ten LEDs of one byte each; 5000 rpm between 3000 and 7000 lights six.
    std::uint8_t caps[2] = {};
    EXPECT_EQ(escape(LedCapsCommand, Payload(8), caps, sizeof caps), S_OK);
    EXPECT_EQ(caps[0], 10);
    EXPECT_EQ(caps[1], 2);
    // The floats at offsets 8, 12 and 16 are the rpm, its low end and its high end.
    EXPECT_EQ(escape(RpmCommand,
                     Payload(20).put<float>(8, 5000).put<float>(12, 3000).put<float>(16, 7000),
                     nullptr, 0),
              S_OK);
    EXPECT_EQ(this->wheel->rpm->rpm(), (std::array<std::uint16_t, 3>{1, 10, 6}));

    // The display: supported, and layout A shown.
    std::uint8_t answer[16] = {0xEE};
    EXPECT_EQ(escape(DisplayCommand, Payload(64).put<std::uint8_t>(8, 2), answer, sizeof answer),
              S_OK);
    EXPECT_EQ(answer[0], 1);
    EXPECT_EQ(escape(DisplayCommand, Payload(64).put<std::uint8_t>(8, 13), nullptr, 0), S_OK);
    ASSERT_TRUE(this->wheel->display->shown().has_value());
    EXPECT_EQ(this->wheel->display->shown()->layout_id, 1);

    DIDRIVERVERSIONS versions{};
    versions.dwSize = sizeof versions;
    EXPECT_EQ(this->di().GetVersions(&versions), S_OK);
    EXPECT_EQ(versions.dwFFDriverVersion, 0x010003E7u);
}

TYPED_TEST(DriverOnRoads, AWheelDiscoveredBeforeDeviceIdPlaysAtOnce) {
    this->start_with_wheel();
    const DWORD id = this->kExternalId;
    EffectDescription description;
    describe(EffectId::Sine, description);
    DWORD handle = 0;
    ASSERT_EQ(this->download(EffectId::Sine, description, &handle), S_OK);
    this->handled([&](auto& d) { return d.StartEffect(id, handle, 0, 1); });
    // A wheel paired before any download takes each record at once, followed by its start.
    EXPECT_EQ(this->new_frames(), (Texts{"f2 00 01 " + std::string(kPeriodicTail), "f3 01 02"}));
}

TYPED_TEST(DriverOnRoads, AWheelDiscoveredAfterDeviceIdGetsTheEffectsPlayedMeanwhile) {
    this->start_without_wheel();
    const DWORD id = this->kExternalId;
    EffectDescription description;
    describe(EffectId::Sine, description);
    DWORD playing = 0;
    DWORD stopped = 0;
    ASSERT_EQ(this->download(EffectId::Sine, description, &playing), S_OK);
    ASSERT_EQ(this->download(EffectId::Sine, description, &stopped), S_OK);
    this->handled([&](auto& d) { return d.StartEffect(id, playing, 0, 1); });
    EXPECT_EQ(this->status(playing), DWORD{DIEGES_PLAYING});

    this->road.plug(this->wheel);
    this->wait_paired();
    // Both are sent on pairing in download order, each as new (slot 00); the playing one carries
    // 0x80 on its type byte, 81 for a sine, instead of a separate start frame.
    EXPECT_EQ(this->new_frames(), (Texts{"f2 00 81 " + std::string(kPeriodicTail),
                                         "f2 00 01 " + std::string(kPeriodicTail)}));
    this->handled([&](auto& d) { return d.StopEffect(id, playing); });
    // The playing effect got slot 1 on the wheel.
    EXPECT_EQ(this->new_frames(), Texts{"f3 01 01"});
}

// Effects destroyed while no wheel is there, before it was first plugged in
// and while it is pulled out, are gone for good: their handles are refused
// and the wheel that comes never gets them.
TYPED_TEST(DriverOnRoads, EffectsDestroyedWithoutAWheelNeverReachIt) {
    this->start_without_wheel();
    const DWORD id = this->kExternalId;
    EffectDescription description;
    describe(EffectId::Sine, description);
    DWORD early = 0;
    DWORD late = 0;
    DWORD kept = 0;
    ASSERT_EQ(this->download(EffectId::Sine, description, &early), S_OK);
    ASSERT_EQ(this->download(EffectId::Sine, description, &late), S_OK);
    ASSERT_EQ(this->download(EffectId::Sine, description, &kept), S_OK);
    this->handled([&](auto& d) { return d.StartEffect(id, early, 0, 1); });
    EXPECT_EQ(this->handled([&](auto& d) { return d.DestroyEffect(id, early); }), S_OK);
    // Destroying the same handle twice is refused the second time.
    EXPECT_EQ(this->handled([&](auto& d) { return d.DestroyEffect(id, early); }), E_INVALIDARG);

    this->road.plug(this->wheel);
    this->wait_paired();
    EXPECT_EQ(this->new_frames(), (Texts{"f2 00 01 " + std::string(kPeriodicTail),
                                         "f2 00 01 " + std::string(kPeriodicTail)}))
        << "the two effects still held, not the destroyed one";

    this->road.unplug();
    this->wait_unpaired();
    // Destroyed while the wheel is away, so the next plug must not bring it back.
    EXPECT_EQ(this->handled([&](auto& d) { return d.DestroyEffect(id, late); }), S_OK);
    EXPECT_EQ(this->handled([&](auto& d) { return d.DestroyEffect(id, late); }), E_INVALIDARG);
    // kept was never started, so its status is 0.
    EXPECT_EQ(this->status(kept), DWORD{0});

    // The same wheel object comes back, and new_frames counts on from before.
    this->road.plug(this->wheel);
    this->wait_paired();
    EXPECT_EQ(this->new_frames(), Texts{"f2 00 01 " + std::string(kPeriodicTail)})
        << "the kept effect only";
}

TYPED_TEST(DriverOnRoads, AWheelPluggedBackGetsItsEffectsDownloadedAfresh) {
    this->start_with_wheel();
    const DWORD id = this->kExternalId;
    EffectDescription constant;
    describe(EffectId::Constant, constant);
    EffectDescription spring;
    describe(EffectId::Spring, spring);
    DWORD gone = 0;
    DWORD force = 0;
    DWORD centre = 0;
    ASSERT_EQ(this->download(EffectId::Constant, constant, &gone), S_OK);
    ASSERT_EQ(this->download(EffectId::Constant, constant, &force), S_OK);
    ASSERT_EQ(this->download(EffectId::Spring, spring, &centre), S_OK);
    // Destroying gone frees slot 1, so the other two sit in slots 2 and 3.
    this->handled([&](auto& d) { return d.DestroyEffect(id, gone); });
    this->handled([&](auto& d) { return d.StartEffect(id, force, 0, 1); });
    // Held on the old wheel: the constant force in slot 2, the spring in 3.
    EXPECT_EQ(this->wheel->force->stored_slots(), (std::vector<std::uint8_t>{2, 3}));

    // replug waits for the unpair, swaps in a fresh SimulatedWheel and resets the frame count
    // before plugging.
    this->replug();
    // Both go to the new wheel as new effects, the playing one with its play
    // bit; no slot of the old wheel is named.
    EXPECT_EQ(this->new_frames(), (Texts{"f2 00 80 07 D0 00 FA 3F FF 33 00 64 00 00 00 00 00",
                                         "f2 00 06 " + std::string(kConditionTail)}));
    EXPECT_EQ(this->status(force), DWORD{DIEGES_PLAYING});
    // On the new wheel the effects start again from slot 1.
    EXPECT_EQ(this->wheel->force->stored_slots(), (std::vector<std::uint8_t>{1, 2}));

    // Later operations use the new wheel's slots.
    this->handled([&](auto& d) { return d.StopEffect(id, force); });
    this->handled([&](auto& d) { return d.StartEffect(id, centre, 0, 1); });
    // Both frames name the new slots 1 and 2.
    EXPECT_EQ(this->new_frames(), (Texts{"f3 01 01", "f3 02 02"}));
}

TYPED_TEST(DriverOnRoads, EffectsPlayedWhileTheWheelIsAwayReachItWhenItComesBack) {
    this->start_with_wheel();
    const DWORD id = this->kExternalId;
    this->road.unplug();
    this->wait_unpaired();
    EffectDescription description;
    describe(EffectId::Constant, description);
    DWORD handle = 0;
    ASSERT_EQ(this->download(EffectId::Constant, description, &handle), S_OK);
    this->handled([&](auto& d) { return d.StartEffect(id, handle, 0, 1); });
    EXPECT_EQ(this->status(handle), DWORD{DIEGES_PLAYING});

    this->wheel = std::make_shared<SimulatedWheel>();
    // seen_ still counts the old wheel's frames; reading the empty new wheel sets it to 0, so all
    // of the new wheel's frames are reported.
    this->forget_frames();
    this->road.plug(this->wheel);
    this->wait_paired();
    // The effect started while the wheel was away arrives with its play bit.
    EXPECT_EQ(this->new_frames(), Texts{"f2 00 80 07 D0 00 FA 3F FF 33 00 64 00 00 00 00 00"});
}

// Holds the simulated transport inside the delivery of the first frame that
// `holds` picks: the wheel has the frame, its answer waits for open().
class AnswerGate {
public:
    using Hook = std::function<std::vector<Bytes>(const Bytes&)>;

    // The hook adds no reply frames; it only blocks the delivering thread in hold when holds picks
    // the frame.
    static Hook holding(const std::shared_ptr<AnswerGate>& gate,
                        std::function<bool(const Bytes&)> holds) {
        return [gate, holds](const Bytes& frame) {
            if (holds(frame)) {
                gate->hold();
            }
            return std::vector<Bytes>{};
        };
    }
    // Polled, since hold gives the test no event to wait on.
    bool wait_held() {
        return eventually([&] {
            std::lock_guard lock(gate_mutex_);
            return held_;
        });
    }
    void open() {
        {
            std::lock_guard lock(gate_mutex_);
            // Set under the lock so the waiter in hold sees it when woken.
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    void hold() {
        std::unique_lock lock(gate_mutex_);
        // Only the first matching frame is held; later ones pass straight through.
        if (held_) {
            return;
        }
        held_ = true;
        // At most kWaitLimit: a test that failed before opening still ends.
        wait_within_limit(opened_, lock, [&] { return open_; });
    }

    std::mutex gate_mutex_; // guards held_ and open_
    std::condition_variable opened_;
    bool held_ = false;
    bool open_ = false;
};

using UsbDriver = RoadTest<UsbRoad>;

// The driver thread hands the wheel the next state change while the wheel
// still answers the last one, so a game's next force waits for nothing it
// does not need; one answer at most is outstanding, so what comes after
// waits, and coalesces, in the driver's queue.
TEST_F(UsbDriver, TheNextStateChangeGoesOutWhileTheWheelStillAnswersTheLast) {
    start_with_wheel();
    // An unanswered request then only ends with its answer.
    const auto device = driver->wheel_device();
    ASSERT_TRUE(device);
    // Long enough that the held request can only end by its answer, not by a timeout.
    device->set_response_timeout(60000);
    const DWORD id = kExternalId;
    EffectDescription description;
    describe(EffectId::Constant, description);
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_EQ(download(EffectId::Constant, description, &first), S_OK);
    ASSERT_EQ(download(EffectId::Constant, description, &second), S_OK);
    forget_frames();

    auto gate = std::make_shared<AnswerGate>();
    struct Opener {
        std::shared_ptr<AnswerGate> gate;
        // Opens the gate on every way out of the test, failed assertions included, so the held
        // thread is released before teardown.
        ~Opener() { gate->open(); }
    } opener{gate};
    const std::uint8_t index = wheel->force->feature_index();
    road.transport()->set_before_reply(AnswerGate::holding(gate, [index](const Bytes& frame) {
        // Picks frames of the force feature whose fourth byte has a high nibble of 3; the
        // StartEffect below is expected to send one.
        return frame.size() >= 5 && frame[2] == index && (frame[3] >> 4) == 3;
    }));
    // Called directly, without drain, which waits for wheel traffic and would block behind the
    // held answer.
    ASSERT_EQ(di().StartEffect(id, first, 0, 1), S_OK);
    ASSERT_TRUE(gate->wait_held());

    ASSERT_EQ(di().StartEffect(id, second, 0, 1), S_OK);
    EXPECT_TRUE(
        eventually([&] { return driver->thread().queuedMessages() == 0; }, std::chrono::seconds(5)))
        << "the second start waits for the first one's answer";
    ASSERT_EQ(di().StopEffect(id, first), S_OK);
    EXPECT_EQ(driver->thread().queuedMessages(), 1u)
        << "a second unanswered change is not sent before the first is answered";

    gate->open();
    driver->drain();
    // Once the gate opens, the queued stop goes out last.
    EXPECT_EQ(new_frames(), (Texts{"f3 01 02", "f3 02 02", "f3 01 01"}));
    // State 1 after the stop, and 2 for the second effect, which still plays.
    EXPECT_EQ(present(wheel->force->effect(1), "the wheel's effect in slot 1")->state, 1);
    EXPECT_EQ(present(wheel->force->effect(2), "the wheel's effect in slot 2")->state, 2);
}

} // namespace
} // namespace ffbtest::vxp
