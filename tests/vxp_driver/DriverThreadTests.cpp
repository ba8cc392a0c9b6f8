// The driver thread: messages handled one at a time in queue order, library
// events run on the same thread, and the quit message ends it.
#include "tests/common/Eventually.hpp"
#include "tests/sim/FakeDevice.hpp"
#include "tests/vxp_driver/DriverThreadFixture.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/FakeDirectInputDevice.hpp"
#include "vxp_driver/directinput/DirectInputDevice.hpp"
#include "vxp_driver/messages/DeviceIdAndEffectId.hpp"
#include "vxp_driver/messages/Simple.hpp"

#include <functional>
#include <string>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Strings = std::vector<std::string>;
using Norv::Wheel::EscapeCommands;

// Empty subclass of the fixture that gives the plain TEST_F cases below their own suite name. All
// state and helpers come from DriverThreadFixture.
class DriverThread : public DriverThreadFixture {};

// Six posts wait in the queue before the thread runs. The expected log shows what coalescing did.
// The repeated updateEffect(5) is dropped because it equals the first one. The three gain posts
// (5000, 8000, 5000) leave a single setGlobalGain(5000), which is still placed after both effect
// updates.
TEST_F(DriverThread, MessagesPostedBeforeStartAreHandledInOrderAfterCoalescing) {
    make();
    thread->postUpdateEffect(kSerial, 5);
    thread->postUpdateEffect(kSerial, 6);
    thread->postUpdateEffect(kSerial, 5);
    thread->postUpdateGlobalGain(kSerial, 5000);
    thread->postUpdateGlobalGain(kSerial, 8000);
    thread->postUpdateGlobalGain(kSerial, 5000);
    // start comes after the posts, so all six are in the queue together when coalescing is
    // checked. If the thread started first, it could take them one at a time and nothing would be
    // merged.
    ASSERT_TRUE(thread->start());
    // The barrier request is answered only after every earlier message, so the log is complete
    // when it is read.
    drain();
    // The gain posted last is the one the wheel is left with.
    EXPECT_EQ(log->calls(), (Strings{"updateEffect(5)", "updateEffect(6)", "setGlobalGain(5000)"}));
}

// While the wheel is stuck in updateEffect(1), three copies of updateEffect(2) are posted around
// destroyEffect(3). The expected log has updateEffect(2) once and still before destroyEffect(3).
// The later copies merge into the first one's place instead of moving behind the destroy.
TEST_F(DriverThread, EqualMessagesPostedWhileBusyAreHandledOnceWhereTheFirstWas) {
    make_and_start();
    // The fake wheel blocks on its gate inside this call, which keeps the driver thread busy while
    // the test keeps posting.
    wheel->held_call = "updateEffect(1)";
    thread->postUpdateEffect(kSerial, 1);
    // Makes sure the thread is really blocked inside the held call. Without this wait, the next
    // posts could be taken one by one before the block, and no coalescing would be exercised.
    ASSERT_TRUE(wheel->gate->wait_entered()) << "the driver thread never reached the wheel";
    thread->postUpdateEffect(kSerial, 2);
    thread->postDestroyEffect(kSerial, 3);
    thread->postUpdateEffect(kSerial, 2);
    thread->postUpdateEffect(kSerial, 2);
    // Lets the held call return, so the thread goes on with whatever the queue now holds.
    wheel->gate->release();
    drain();
    EXPECT_EQ(log->calls(), (Strings{"updateEffect(1)", "updateEffect(2)", "destroyEffect(3)"}));
}

// Nothing but the post itself may wake an idle driver thread: no request
// follows to wake it on the post's behalf.
TEST_F(DriverThread, APostAloneWakesTheIdleThread) {
    // Waits until the thread sits on its empty queue before posting. drain is not used here,
    // because its request would itself wake the thread and hide a post that fails to.
    make_and_start();
    ASSERT_TRUE(eventually([&] { return thread->waitingForMessages(); }))
        << "the thread never waited on its empty queue";
    thread->postUpdateEffect(kSerial, 1);
    // Polls the log instead of sending a barrier request, for the same reason.
    EXPECT_TRUE(eventually([&] { return !log->calls().empty(); }))
        << "the post left the thread asleep";
    // An exact match also catches the message being handled twice.
    EXPECT_EQ(log->calls(), Strings{"updateEffect(1)"});
}

// A game that sets something to A, then B, then A again while the wheel is
// slow to answer: the wheel has to end at A, whatever was coalesced on the
// way. Each case names the wheel calls that show the setting.
struct SettingCase {
    using Set = std::function<void(Norv::DirectInput::Device&,
                                   Norv::ForceFeedback::cPortixForceFeedbackThread&)>;
    // Used by PrintTo and as the test-name suffix in INSTANTIATE_TEST_SUITE_P, so it must be
    // unique and a valid identifier.
    std::string name;
    // Applied first and last, with b in between. A Set gets both the DirectInput device and the
    // thread, so a case can go through either one.
    Set a;
    Set b;
    Strings shown_by;    // prefixes of the wheel calls that set it
    std::string a_shown; // the last such call when the wheel ends at A
};

// gtest calls this to print the parameter in failure output, so only the name is shown instead of
// the std::function members.
void PrintTo(const SettingCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<SettingCase> SettingCases() {
    using D = Norv::DirectInput::Device;
    using T = Norv::ForceFeedback::cPortixForceFeedbackThread;
    // Static so the captureless lambdas below may refer to it and it outlives this function; the
    // lambdas run later, inside the test.
    static const std::uint32_t leds[] = {1, 2};
    return {
        {"Gain",
         [](D& d, T&) { d.set_gain(5000); },
         [](D& d, T&) { d.set_gain(8000); },
         {"setGlobalGain("},
         "setGlobalGain(5000)"},
        // On again brings back the gain stored before the wheel got busy.
        {"Actuators",
         [](D& d, T&) { d.set_actuators(true); },
         [](D& d, T&) { d.set_actuators(false); },
         {"setGlobalGain("},
         "setGlobalGain(7000)"},
        {"RotationRange",
         [](D& d, T& t) { t.postSetWheelAperture(d.serial_number(), 900); },
         [](D& d, T& t) { t.postSetWheelAperture(d.serial_number(), 540); },
         {"setWheelAperture("},
         "setWheelAperture(900)"},
        {"DisplayLayout",
         [](D& d, T& t) {
             // The expected a_shown prints this float with six decimals: 0.25f becomes "0.250000".
             t.postDisplaySetLayout(d.serial_number(), EscapeCommands::LayoutC{0.25f});
         },
         [](D& d, T& t) {
             t.postDisplaySetLayout(d.serial_number(), EscapeCommands::LayoutD{0, 0, "lap"});
         },
         {"displaySetLayout(", "displaySetIdle("},
         "displaySetLayout(C,0.250000)"},
        {"Leds",
         [](D& d, T& t) {
             // The three Rpm fields appear in the log in this order: playLeds(4000,3000,7000).
             t.postPlayLed(d.serial_number(), std::make_unique<EscapeCommands::Rpm>(
                                                  EscapeCommands::Rpm{4000, 3000, 7000}));
         },
         [](D& d, T& t) {
             // Judging by the post cases below, the second field is how many values are read from
             // leds; here that is 2.
             t.postSetLedDirect(d.serial_number(), {2, 2, leds});
         },
         {"playLeds(", "setLedsDirect("},
         "playLeds(4000,3000,7000)"},
    };
}

// Parameterised over SettingCases; each instance runs TheWheelEndsAtTheLastValueSet with one case.
class DriverThreadSettings : public DriverThreadFixture,
                             public ::testing::WithParamInterface<SettingCase> {};

TEST_P(DriverThreadSettings, TheWheelEndsAtTheLastValueSet) {
    make_and_start();
    Norv::DirectInput::DeviceInfo info;
    info.external_id = 0;
    // Setting calls on this device reach the wheel through the shared thread, the same way a
    // game's calls would.
    Norv::DirectInput::Device device(kSerial, info, thread);
    // This 7000 is the gain the Actuators case expects to come back. Turning actuators off and on
    // again must end in setGlobalGain(7000), not any other value.
    device.set_gain(7000);
    // The 7000 reaches the wheel before it is made slow, so it is not mixed into the A, B, A
    // sequence.
    drain();
    // The wheel is slow: everything below queues up behind this call.
    wheel->held_call = "updateEffect(99)";
    // The held call named just above; the thread blocks here until the gate is released.
    thread->postUpdateEffect(kSerial, 99);
    ASSERT_TRUE(wheel->gate->wait_entered()) << "the driver thread never reached the wheel";
    // A, B and A are all queued behind the blocked call, so any coalescing the thread does applies
    // to this sequence.
    GetParam().a(device, *thread);
    GetParam().b(device, *thread);
    GetParam().a(device, *thread);
    wheel->gate->release();
    drain();
    // Stays empty if no logged call matches, and then the expectation fails; for example, when
    // coalescing drops A altogether.
    std::string last;
    for (const auto& call : log->calls()) {
        for (const auto& prefix : GetParam().shown_by) {
            // rfind with position 0 only matches at the start, so this is a starts-with test.
            // Across several prefixes, the latest matching call in the log wins.
            if (call.rfind(prefix, 0) == 0) {
                last = call;
            }
        }
    }
    EXPECT_EQ(last, GetParam().a_shown);
}

// Each instance is named after its case, for example
// ABA/DriverThreadSettings.TheWheelEndsAtTheLastValueSet/Gain.
INSTANTIATE_TEST_SUITE_P(ABA, DriverThreadSettings, ::testing::ValuesIn(SettingCases()),
                         [](const auto& info) { return info.param.name; });

// The quit is queued between updateEffect(2) and updateEffect(3) while the wheel is blocked.
// Messages before it run; the one after it never does.
TEST_F(DriverThread, QuitLetsEarlierMessagesRunAndNoLaterOne) {
    make_and_start();
    wheel->held_call = "updateEffect(1)";
    thread->postUpdateEffect(kSerial, 1);
    ASSERT_TRUE(wheel->gate->wait_entered()) << "the driver thread never reached the wheel";
    thread->postUpdateEffect(kSerial, 2);
    // Queued straight behind updateEffect(2), with no coalescing involved, because Quit is a
    // distinct message kind.
    thread->appendMessage(std::make_unique<Norv::Message::Quit>());
    thread->postUpdateEffect(kSerial, 3);
    wheel->gate->release();
    // stop waits for the thread to finish, so the log and the queue count are final afterwards.
    thread->stop();
    EXPECT_EQ(log->calls(), (Strings{"updateEffect(1)", "updateEffect(2)"}));
    EXPECT_EQ(thread->queuedMessages(), 2u) << "the later message and stop's own quit";
}

// The creator stands in for thread creation and always fails, so start has no thread to report.
TEST_F(DriverThread, AThreadThatCannotBeCreatedIsReported) {
    int attempts = 0;
    make(kAnswerTimeout, [&](LPTHREAD_START_ROUTINE, void*) -> HANDLE {
        ++attempts;
        return nullptr;
    });
    EXPECT_FALSE(thread->start());
    // Exactly one attempt: start does not retry after a failed creation.
    EXPECT_EQ(attempts, 1);
    // Posting still works without a thread; the message just stays queued, as the next lines
    // check.
    thread->postUpdateEffect(kSerial, 1);
    thread->stop(); // returns at once: there is no thread to wait for
    // The post is still in the queue, and stop added nothing that was run.
    EXPECT_EQ(thread->queuedMessages(), 1u);
    EXPECT_TRUE(log->calls().empty());
}

// The creator wraps CreateThread so a real thread runs. The second start returns true without
// calling the creator again.
TEST_F(DriverThread, StartTwiceMakesOneThread) {
    int attempts = 0;
    make(kAnswerTimeout, [&](LPTHREAD_START_ROUTINE routine, void* argument) -> HANDLE {
        ++attempts;
        return CreateThread(nullptr, 0, routine, argument, 0, nullptr);
    });
    EXPECT_TRUE(thread->start());
    EXPECT_TRUE(thread->start());
    EXPECT_EQ(attempts, 1);
}

// Both known devices are offered after a single connect to the source. They come before
// updateEffect(1), even though that message was posted before start.
TEST_F(DriverThread, DevicesKnownAtStartAreOfferedBeforeAnyMessage) {
    source->known = {FakeDevice::create(), FakeDevice::create()};
    make();
    thread->postUpdateEffect(kSerial, 1);
    ASSERT_TRUE(thread->start());
    drain();
    EXPECT_EQ(source->connects, 1);
    EXPECT_EQ(log->calls(), (Strings{"addPortixDevice(executor)", "addPortixDevice(executor)",
                                     "updateEffect(1)"}));
}

// Announcements come from the test thread, yet the expected log puts them in order with the post
// between them. All three calls share one thread id that differs from the test's own.
TEST_F(DriverThread, LibraryDeviceEventsRunOnTheDriverThread) {
    make_and_start();
    // The first drain makes sure start's work is done before the device events are sent.
    drain();
    const auto device = FakeDevice::create();
    FakeDeviceSource::announce(source, device, true);
    thread->postUpdateEffect(kSerial, 1);
    FakeDeviceSource::announce(source, device, false);
    drain();
    EXPECT_EQ(log->calls(),
              (Strings{"addPortixDevice(executor)", "updateEffect(1)", "removePortixDevice()"}));
    EXPECT_EQ(registry().last_device, device);
    // Holds one thread id per logged call, in the same order as calls().
    const auto threads = log->threads();
    ASSERT_EQ(threads.size(), 3u);
    EXPECT_NE(threads[0], GetCurrentThreadId());
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[2], threads[1]);
}

// After stop, an announcement only adds a message to the queue. Nothing reaches the registry
// because no thread is left to run it.
TEST_F(DriverThread, AfterStopLibraryEventsOnlyQueueUp) {
    make_and_start();
    drain();
    thread->stop();
    FakeDeviceSource::announce(source, FakeDevice::create(), true);
    EXPECT_EQ(thread->queuedMessages(), 1u) << "a run-loop message, never handled";
    EXPECT_TRUE(log->calls().empty());
    thread.reset(); // drops it with its job
}

// Only the device whose external id was set is added and later removed. The anonymous one never
// reaches the registry, for arrival or removal.
TEST_F(DriverThread, DirectInputDevicesWithAnExternalIdReachTheRegistry) {
    make_and_start();
    Norv::DirectInput::DeviceInfo announced;
    announced.external_id = 2;
    Norv::DirectInput::DeviceInfo anonymous; // external id 0xFFFFFFFF
    const auto a = std::make_shared<FakeDirectInputDevice>(10001, announced);
    const auto b = std::make_shared<FakeDirectInputDevice>(10002, anonymous);
    thread->postDirectInputDeviceArrival(a);
    thread->postDirectInputDeviceArrival(b);
    // The removals come in the reverse order of the arrivals; b's removal leaves no trace in the
    // log.
    thread->postDirectInputDeviceRemoval(b);
    thread->postDirectInputDeviceRemoval(a);
    drain();
    EXPECT_EQ(log->calls(),
              (Strings{"addDirectInputDevice(10001)", "removeDirectInputDevice(10001)"}));
}

// One message kind to post, plus the calls it should cause on the kSerial wheel.
struct PostCase {
    std::string name;
    // Takes the serial number as an argument, so the same post can go to an unknown wheel and then
    // to the known one.
    std::function<void(Norv::ForceFeedback::cPortixForceFeedbackThread&, std::uint32_t)> post;
    Strings expected; // empty: the message reaches no wheel
};

void PrintTo(const PostCase& c, std::ostream* out) {
    *out << c.name;
}

std::vector<PostCase> PostCases() {
    using T = Norv::ForceFeedback::cPortixForceFeedbackThread;
    // Static for the same reason as in SettingCases: the captureless lambda refers to it after
    // PostCases returns.
    static const std::uint32_t leds[] = {7, 8, 9};
    return {
        {"ResetAllEffects", [](T& t, auto s) { t.postResetAllEffects(s); }, {"resetAllEffects()"}},
        {"UpdateEffect", [](T& t, auto s) { t.postUpdateEffect(s, 4); }, {"updateEffect(4)"}},
        {"UpdateEffectState",
         [](T& t, auto s) { t.postUpdateEffectState(s, 4); },
         {"updateEffectState(4)"}},
        {"DestroyEffect", [](T& t, auto s) { t.postDestroyEffect(s, 4); }, {"destroyEffect(4)"}},
        {"UpdateGlobalGain",
         [](T& t, auto s) { t.postUpdateGlobalGain(s, 0); },
         {"setGlobalGain(0)"}},
        {"PlayLed",
         [](T& t, auto s) {
             // The Rpm fields show up in order in the log as playLeds(1,2,3).
             t.postPlayLed(s, std::make_unique<EscapeCommands::Rpm>(EscapeCommands::Rpm{1, 2, 3}));
         },
         {"playLeds(1,2,3)"}},
        {"PlayLedWithoutRecord", [](T& t, auto s) { t.postPlayLed(s, nullptr); }, {}},
        {"SetLedDirect",
         [](T& t, auto s) {
             // The expected setLedsDirect(2,7,8,9) is the first field followed by the three values
             // read from leds.
             t.postSetLedDirect(s, {2, 3, leds});
         },
         {"setLedsDirect(2,7,8,9)"}},
        {"SetLedDirectWithoutValues",
         [](T& t, auto s) {
             // With a count of 0, the expected log is empty, so no wheel call is made at all.
             t.postSetLedDirect(s, {2, 0, leds});
         },
         {}},
        {"SetWheelAperture",
         [](T& t, auto s) { t.postSetWheelAperture(s, 900); },
         {"setWheelAperture(900)"}},
        {"DisplaySetIdle", [](T& t, auto s) { t.postDisplaySetIdle(s); }, {"displaySetIdle()"}},
        {"DisplaySetLayoutA",
         [](T& t, auto s) { t.postDisplaySetLayoutA(s); },
         {"displaySetLayout(A)"}},
        {"DisplaySetLayoutB",
         [](T& t, auto s) { t.postDisplaySetLayoutB(s); },
         {"displaySetLayout(B)"}},
        {"DisplaySetLayoutC",
         [](T& t, auto s) { t.postDisplaySetLayout(s, EscapeCommands::LayoutC{0.5f}); },
         {"displaySetLayout(C,0.500000)"}},
        {"DisplaySetLayoutD",
         [](T& t, auto s) {
             // Only the text "d" appears in the expected log; the two numbers do not.
             t.postDisplaySetLayout(s, EscapeCommands::LayoutD{0, 0, "d"});
         },
         {"displaySetLayout(D,d)"}},
        {"DisplaySetLayoutE",
         [](T& t, auto s) {
             t.postDisplaySetLayout(s, EscapeCommands::LayoutE{0, 0, "e1", "e2"});
         },
         {"displaySetLayout(E,e1,e2)"}},
        {"DisplaySetLayoutF",
         [](T& t, auto s) {
             // The empty second string leaves only "f" in the expected log; G and H below behave
             // the same way.
             t.postDisplaySetLayout(s, EscapeCommands::LayoutF{"f", ""});
         },
         {"displaySetLayout(F,f)"}},
        {"DisplaySetLayoutG",
         [](T& t, auto s) {
             t.postDisplaySetLayout(s, EscapeCommands::LayoutG{"g", ""});
         },
         {"displaySetLayout(G,g)"}},
        {"DisplaySetLayoutH",
         [](T& t, auto s) {
             t.postDisplaySetLayout(s, EscapeCommands::LayoutH{"h", ""});
         },
         {"displaySetLayout(H,h)"}},
        {"DisplaySetLayoutI",
         [](T& t, auto s) {
             // Only the last, non-empty string shows up: displaySetLayout(I,i). J is handled the
             // same way.
             t.postDisplaySetLayout(s, EscapeCommands::LayoutI{"", "", "", "i"});
         },
         {"displaySetLayout(I,i)"}},
        {"DisplaySetLayoutJ",
         [](T& t, auto s) {
             t.postDisplaySetLayout(s, EscapeCommands::LayoutJ{"", "", "", "j"});
         },
         {"displaySetLayout(J,j)"}},
    };
}

class DriverThreadPosts : public DriverThreadFixture,
                          public ::testing::WithParamInterface<PostCase> {};

// The unknown serial is posted first. The expected log holds only the kSerial calls, so that post
// reaches no wheel and does not stop the one after it.
TEST_P(DriverThreadPosts, ReachTheWheelOfTheirSerialNumber) {
    make_and_start();
    GetParam().post(*thread, kUnknownSerial);
    GetParam().post(*thread, kSerial);
    drain();
    EXPECT_EQ(log->calls(), GetParam().expected);
}

// Instances are named after their case, for example
// EveryKind/DriverThreadPosts.ReachTheWheelOfTheirSerialNumber/UpdateEffect.
INSTANTIATE_TEST_SUITE_P(EveryKind, DriverThreadPosts, ::testing::ValuesIn(PostCases()),
                         [](const auto& info) { return info.param.name; });

// A message whose kind does not match its id, and ids without a kind.
template <std::uint32_t Id>
class Stray final : public Norv::Message::Base {
public:
    // Hands Id to Base unchanged, so a test can build a message with any id it likes.
    Stray() : Base(Id) {}
    // Never equal, so coalescing cannot merge two strays, and each one reaches the thread's
    // dispatch on its own.
    bool equals(const Base&) const override { return false; }
};

// Each stray is dropped without a wheel call. The updateEffect(1) after them still runs, so none
// of them, not even id 1, ends the thread.
TEST_F(DriverThread, StrayMessagesAreDroppedAndTheThreadGoesOn) {
    make_and_start();
    thread->postMessage(std::make_unique<Stray<1>>()); // not the quit message
    thread->postMessage(std::make_unique<Stray<6>>());
    thread->postMessage(std::make_unique<Stray<7>>());
    thread->postMessage(std::make_unique<Stray<14>>());
    thread->postMessage(std::make_unique<Stray<99>>());
    thread->postUpdateEffect(kSerial, 1);
    drain();
    EXPECT_EQ(log->calls(), (Strings{"updateEffect(1)"}));
}

// The effect store posts through the driver thread it knows weakly.
TEST_F(DriverThread, AnEffectStoreReachesTheWheelThroughTheThread) {
    // The device is given the thread, and its effect store posts through it; every call expected
    // below comes from the store, not from the test.
    make_and_start();
    Norv::DirectInput::DeviceInfo info;
    info.external_id = 0;
    FakeDirectInputDevice device(kSerial, info, thread);
    EffectDescription description;
    // A constant force of 5000 is enough here; its values are checked in the conversion tests, not
    // in this one.
    description.block(DICONSTANTFORCE{5000});
    DWORD handle = 0;
    // kAllParameters with DIEP_START downloads and starts the effect. The store gives it id 1,
    // which is the updateEffect(1) expected below.
    ASSERT_TRUE(device.effects().download(EffectId::Constant, &handle, description.get(),
                                          kAllParameters | DIEP_START, nullptr));
    // Stopping, destroying and resetting map to updateEffectState(1), destroyEffect(1) and
    // resetAllEffects(), in that order.
    device.effects().stop(handle);
    device.effects().destroy(handle);
    device.effects().reset();
    drain();
    EXPECT_EQ(log->calls(), (Strings{"updateEffect(1)", "updateEffectState(1)", "destroyEffect(1)",
                                     "resetAllEffects()"}));
}

} // namespace
} // namespace ffbtest::vxp
