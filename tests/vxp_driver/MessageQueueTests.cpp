// The driver thread's queue: equal messages coalesce in place, others keep
// their order, and withdrawals remove exactly what they name.
#include "tests/common/Eventually.hpp"
#include "tests/vxp_driver/FakeDirectInputDevice.hpp"
#include "vxp_driver/messages/DeviceId.hpp"
#include "vxp_driver/messages/DeviceIdAndEffectId.hpp"
#include "vxp_driver/messages/DisplayIsSupported.hpp"
#include "vxp_driver/messages/DisplaySetLayout.hpp"
#include "vxp_driver/messages/ForceFeedbackDevice.hpp"
#include "vxp_driver/messages/LedDirect.hpp"
#include "vxp_driver/messages/LedPlay.hpp"
#include "vxp_driver/messages/SetWheelAperture.hpp"
#include "vxp_driver/messages/UpdateGlobalGain.hpp"
#include "vxp_driver/thread/MessageQueue.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::vxp {
namespace {

using namespace Norv::Message;
using Norv::ForceFeedback::MessageQueue;
using Norv::Wheel::EscapeCommands;

// A short text for each message the queue hands out.
std::string Describe(const Base& message) {
    // The concrete types are tried in this order. Any message that matches none of them falls
    // through to its numeric id.
    if (const auto* m = dynamic_cast<const ForceFeedback::UpdateEffect*>(&message)) {
        return "update " + std::to_string(m->handle());
    }
    if (const auto* m = dynamic_cast<const ForceFeedback::UpdateEffectState*>(&message)) {
        return "state " + std::to_string(m->handle());
    }
    if (const auto* m = dynamic_cast<const ForceFeedback::UpdateGlobalGain*>(&message)) {
        return "gain " + std::to_string(m->gain());
    }
    if (const auto* m = dynamic_cast<const Led::Direct*>(&message)) {
        // at(0) reads the first value only. Every Led::Direct these tests post carries exactly one
        // value, which is enough to tell two of them apart.
        return "leds " + std::to_string(m->values().at(0));
    }
    // Kinds without a case here, such as DisplaySetIdle, appear only as "id " followed by whatever
    // id() returns.
    return "id " + std::to_string(message.id());
}

// Far more than any test posts: a queue still giving messages there never
// empties.
constexpr std::size_t kTakeLimit = 1000;

// Takes only while size() is nonzero, so take is never called on an empty queue. The last test
// shows that take waits in that case.
std::vector<std::string> Drain(MessageQueue& queue) {
    std::vector<std::string> taken;
    while (queue.size() != 0) {
        // If the queue keeps handing out messages, this turns the endless loop into a failure that
        // still returns what was taken so far.
        if (taken.size() == kTakeLimit) {
            ADD_FAILURE() << "the queue did not empty within " << kTakeLimit << " takes";
            break;
        }
        taken.push_back(Describe(*queue.take()));
    }
    return taken;
}

TEST(MessageQueue, EqualMessagesCoalesceAtTheFirstPlaceWithTheLastContent) {
    MessageQueue queue;
    // Posting into an empty queue replaces nothing, so post returns null.
    EXPECT_EQ(queue.post(std::make_unique<Led::Direct>(1, 0, std::vector<std::uint32_t>{1})),
              nullptr);
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    // This Led::Direct for device 1 and kind 0 counts as equal to the first one although its value
    // differs. It takes over the first one's slot ahead of update 5, and the displaced "leds 1" is
    // returned.
    const auto replaced =
        queue.post(std::make_unique<Led::Direct>(1, 0, std::vector<std::uint32_t>{3}));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(Describe(*replaced), "leds 1");
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"leds 3", "update 5"}));
}

TEST(MessageQueue, KeyFieldsDecideWhatIsEqual) {
    MessageQueue queue;
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 6));
    // Device and handle match the first update 5, yet the expected order keeps this one separate,
    // after update 6, instead of moving it to the first slot.
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(2, 5));      // another device
    queue.post(std::make_unique<ForceFeedback::UpdateEffectState>(1, 5)); // another kind
    queue.post(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 5000));
    queue.post(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 8000));
    // Gain 5000 stays in the queue next to gain 8000, so posting a different gain did not replace
    // it. Only the repeated 8000 is absorbed.
    queue.post(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 8000));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"update 5", "update 6", "update 5", "state 5",
                                                      "gain 5000", "gain 8000"}));
}

TEST(MessageQueue, KindsSharingATemplateAreNotEqual) {
    MessageQueue queue;
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.post(std::make_unique<ForceFeedback::UpdateEffectState>(1, 5));
    // This update 5 merges into the first one even though the state message for the same handle
    // sits between them. Unlike update 6 in the previous test, that does not keep them apart, so
    // four entries come out.
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.post(std::make_unique<DisplaySetIdle>(1));
    // Neither display message has a case in Describe, so both appear by id. They stay as two
    // entries.
    queue.post(std::make_unique<DisplaySetLayoutA>(1));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"update 5", "state 5", "id 16", "id 27"}));
}

// The value a message sets, as text.
std::string Value(const Base& message) {
    if (const auto* m = dynamic_cast<const ForceFeedback::UpdateGlobalGain*>(&message)) {
        return std::to_string(m->gain());
    }
    if (const auto* m = dynamic_cast<const Aperture::SetWheelAperture*>(&message)) {
        return std::to_string(m->range());
    }
    // The template arguments must match the instantiation the display maker builds. Otherwise the
    // cast fails and the value reads "?".
    if (const auto* m =
            dynamic_cast<const Display::SetLayout<29, EscapeCommands::LayoutC>*>(&message)) {
        // level is a float and is truncated to an int here, so value 4 gives "C4".
        return "C" + std::to_string(static_cast<int>(m->layout().level));
    }
    if (const auto* m =
            dynamic_cast<const Display::SetLayout<30, EscapeCommands::LayoutD>*>(&message)) {
        return "D" + m->layout().text;
    }
    if (dynamic_cast<const DisplaySetIdle*>(&message) != nullptr) {
        return "idle";
    }
    if (const auto* m = dynamic_cast<const Led::Direct*>(&message)) {
        return "direct" + std::to_string(m->values().at(0));
    }
    if (dynamic_cast<const Led::Play*>(&message) != nullptr) {
        return "play";
    }
    return "?";
}

// Messages that carry the value they set: whatever the mix of values and
// kinds posted for one setting of one wheel, the last one posted is the last
// one taken, and a long stream keeps only a couple queued.
TEST(MessageQueue, TheLastValuePostedForASettingIsTheLastTaken) {
    using Make = std::function<std::unique_ptr<Base>(std::uint32_t serial, int value)>;
    // Each entry builds a message for one setting from a serial and an int. The display and leds
    // makers change the message kind with the value, so a single stream mixes kinds that set the
    // same thing.
    const struct {
        std::string name;
        Make make;
    } settings[] = {
        {"gain",
         [](std::uint32_t serial, int value) {
             return std::make_unique<ForceFeedback::UpdateGlobalGain>(serial, value);
         }},
        {"range",
         [](std::uint32_t serial, int value) {
             return std::make_unique<Aperture::SetWheelAperture>(serial, value);
         }},
        {"display",
         [](std::uint32_t serial, int value) -> std::unique_ptr<Base> {
             // Value 0 gives idle, even values give layout C with the value as its level, and odd
             // values give layout D with the value as text. The long stream 4, 7, 0 therefore
             // yields C4, D7, idle.
             if (value == 0) {
                 return std::make_unique<DisplaySetIdle>(serial);
             }
             if (value % 2 == 0) {
                 return std::make_unique<Display::SetLayout<29, EscapeCommands::LayoutC>>(
                     serial, EscapeCommands::LayoutC{static_cast<float>(value)});
             }
             return std::make_unique<Display::SetLayout<30, EscapeCommands::LayoutD>>(
                 serial, EscapeCommands::LayoutD{0, 0, std::to_string(value)});
         }},
        {"leds",
         [](std::uint32_t serial, int value) -> std::unique_ptr<Base> {
             // Even values, including 0, give a Play carrying a fixed rpm, which Value reports as
             // "play". Odd values give a Direct carrying the number.
             if (value % 2 == 0) {
                 return std::make_unique<Led::Play>(
                     serial, std::make_unique<EscapeCommands::Rpm>(EscapeCommands::Rpm{1, 2, 3}));
             }
             return std::make_unique<Led::Direct>(
                 serial, 0, std::vector<std::uint32_t>{static_cast<std::uint32_t>(value)});
         }},
    };
    // A, B, A; B, A, B; a settle on A after a stream of Bs; and a long stream
    // switching between two values and three kinds.
    std::vector<std::vector<int>> streams = {{4, 7, 4}, {7, 4, 7}, {4, 7, 7, 7, 7, 4}};
    std::vector<int> long_stream;
    for (int i = 0; i < 1000; ++i) {
        // i % 3 maps 0 to 4, 1 to 7 and 2 to 0, so the stream repeats 4, 7, 0. For gain and range,
        // 0 is just a third value. The final index, 999, gives 4.
        long_stream.push_back(i % 3 == 2 ? 0 : (i % 3 == 0 ? 4 : 7));
    }
    streams.push_back(long_stream);

    constexpr std::uint32_t kWheel = 1;
    constexpr std::uint32_t kOtherWheel = 2;
    for (const auto& setting : settings) {
        for (const auto& stream : streams) {
            SCOPED_TRACE(setting.name + ", " + std::to_string(stream.size()) + " posts");
            MessageQueue queue;
            std::string last;
            for (const int value : stream) {
                auto message = setting.make(kWheel, value);
                last = Value(*message);
                queue.post(std::move(message));
                // After each setting message, an effect update for the same wheel and the same
                // setting for the other wheel are posted. Coalescing must therefore work past
                // unrelated entries and must not cross from one wheel to the other.
                queue.post(std::make_unique<ForceFeedback::UpdateEffect>(kWheel, 9));
                queue.post(setting.make(kOtherWheel, 4));
                // Three posts per step against a cap of five means earlier entries have to be
                // replaced rather than piling up.
                ASSERT_LE(queue.size(), 5u) << "the stream piles up";
            }
            std::string taken_last;
            for (std::size_t takes = 0; queue.size() != 0; ++takes) {
                ASSERT_LT(takes, kTakeLimit) << "the queue never empties";
                const auto message = queue.take();
                // Only messages that report a setting for kWheel are counted, so the other wheel's
                // constant 4 cannot hide a wrong final value.
                if (message->sets() && message->sets()->serial == kWheel) {
                    taken_last = Value(*message);
                }
            }
            // For gain with {4, 7, 4}, last is "4". A result of "7" would mean the final 4 merged
            // into an earlier slot ahead of the 7.
            EXPECT_EQ(taken_last, last);
        }
    }
}

TEST(MessageQueue, AppendNeverCoalescesAndWithdrawTakesTheOldestEqual) {
    MessageQueue queue;
    queue.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.append(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 7));
    // append adds this second update 5 without looking for an equal entry, which is why the size
    // is three.
    queue.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    EXPECT_EQ(queue.size(), 3u);
    // Withdrawing by value removes the oldest equal entry, leaving gain 7 ahead of the later
    // update 5.
    EXPECT_TRUE(queue.withdraw(ForceFeedback::UpdateEffect(1, 5)));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"gain 7", "update 5"}));
    // Drain has emptied the queue, so there is nothing equal left to remove.
    EXPECT_FALSE(queue.withdraw(ForceFeedback::UpdateEffect(1, 5)));
}

TEST(MessageQueue, ATicketWithdrawsOnlyItsOwnMessage) {
    MessageQueue queue;
    // append returns a ticket that names this exact queued message, not any message equal to it.
    const auto mine = queue.append(std::make_unique<Display::IsSupported<15>>(1));
    ASSERT_EQ(queue.size(), 1u) << "take would wait for ever";
    queue.take();                                                // the driver thread has it now
    queue.append(std::make_unique<Display::IsSupported<15>>(1)); // another caller's
    // The ticket's own message has already been taken, so the ticket must not remove the equal
    // message that another caller appended.
    EXPECT_FALSE(queue.withdraw(mine));
    EXPECT_EQ(queue.size(), 1u);

    const auto theirs = queue.append(std::make_unique<Display::IsSupported<15>>(1));
    EXPECT_TRUE(queue.withdraw(theirs));
    // The message that the failed withdraw left in place is still queued.
    EXPECT_EQ(queue.size(), 1u);
}

TEST(MessageQueue, ATicketOfAReplacedMessageNamesNothing) {
    MessageQueue queue;
    const auto first = queue.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    // This equal post replaces the appended message in its slot, after which the ticket from
    // append names nothing in the queue.
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    EXPECT_FALSE(queue.withdraw(first));
    EXPECT_EQ(queue.size(), 1u);
}

TEST(MessageQueue, DeviceAnnouncementsAreEqualForTheSameDeviceObjectOnly) {
    Norv::DirectInput::DeviceInfo info;
    info.external_id = 1;
    const auto device = std::make_shared<FakeDirectInputDevice>(10000, info);
    const auto twin = std::make_shared<FakeDirectInputDevice>(10000, info);
    MessageQueue queue;
    // Arrivals are equal only for the same device object. The twin, with the same serial and info,
    // becomes its own entry.
    queue.post(std::make_unique<ForceFeedback::DirectInputDeviceArrival>(device));
    queue.post(std::make_unique<ForceFeedback::DirectInputDeviceArrival>(twin));
    // The repeated arrival of the same object replaces the first one and returns it. The removal
    // is a different kind, so the final count is three.
    EXPECT_NE(queue.post(std::make_unique<ForceFeedback::DirectInputDeviceArrival>(device)),
              nullptr);
    queue.post(std::make_unique<ForceFeedback::DirectInputDeviceRemoval>(device));
    EXPECT_EQ(queue.size(), 3u);
}

// The driver thread sleeps in take while the queue is empty; every way of
// inserting has to wake it. A taker that is never woken is left behind (it
// owns its queue) so that the fault shows as a failure, not a hang.
TEST(MessageQueue, EveryInsertionWakesAWaitingTaker) {
    const struct {
        const char* name;
        std::function<void(MessageQueue&)> insert;
    } insertions[] = {
        {"post",
         [](MessageQueue& q) { q.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5)); }},
        {"append",
         [](MessageQueue& q) { q.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5)); }},
    };
    for (const auto& insertion : insertions) {
        // The queue and the promise are shared with the taker, so a detached taker still has valid
        // objects after this loop iteration ends.
        const auto queue = std::make_shared<MessageQueue>();
        const auto taken = std::make_shared<std::promise<void>>();
        auto woken = taken->get_future();
        std::thread taker([queue, taken] {
            queue->take();
            taken->set_value();
        });
        // Inserting before the taker is inside take would let take return without ever waiting,
        // and the wake-up path would go untested.
        if (!eventually([&] { return queue->waiting_takers() == 1; })) {
            taker.detach();
            FAIL() << "the taker never waited on the empty queue";
        }
        insertion.insert(*queue);
        // The wait is bounded, so a missed wake-up shows as a failure. The thread is joined only
        // after it has finished.
        if (woken.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            taker.detach();
            FAIL() << insertion.name << " left the waiting taker asleep";
        }
        taker.join();
    }
}

TEST(MessageQueue, NullIsNotInserted) {
    MessageQueue queue;
    // A null post replaces nothing and returns null, and the null append adds nothing, so the size
    // stays at zero.
    EXPECT_EQ(queue.post(nullptr), nullptr);
    queue.append(nullptr);
    EXPECT_EQ(queue.size(), 0u);
}

} // namespace
} // namespace ffbtest::vxp
