// The driver thread's queue: equal messages coalesce in place, others keep
// their order, and withdrawals remove exactly what they name.
#include "tests/vxp_driver/FakeDirectInputDevice.hpp"
#include "vxp_driver/messages/DeviceId.hpp"
#include "vxp_driver/messages/DeviceIdAndEffectId.hpp"
#include "vxp_driver/messages/DisplayIsSupported.hpp"
#include "vxp_driver/messages/ForceFeedbackDevice.hpp"
#include "vxp_driver/messages/LedDirect.hpp"
#include "vxp_driver/messages/UpdateGlobalGain.hpp"
#include "vxp_driver/thread/MessageQueue.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ffbtest::vxp {
namespace {

using namespace Norv::Message;
using Norv::ForceFeedback::MessageQueue;

// A short text for each message the queue hands out.
std::string Describe(const Base& message) {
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
        return "leds " + std::to_string(m->values().at(0));
    }
    return "id " + std::to_string(message.id());
}

std::vector<std::string> Drain(MessageQueue& queue) {
    std::vector<std::string> taken;
    while (queue.size() != 0) {
        taken.push_back(Describe(*queue.take()));
    }
    return taken;
}

TEST(MessageQueue, EqualMessagesCoalesceAtTheFirstPlaceWithTheLastContent) {
    MessageQueue queue;
    EXPECT_EQ(queue.post(std::make_unique<Led::Direct>(1, 0, std::vector<std::uint32_t>{1})),
              nullptr);
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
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
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.post(std::make_unique<ForceFeedback::UpdateEffect>(2, 5));      // another device
    queue.post(std::make_unique<ForceFeedback::UpdateEffectState>(1, 5)); // another kind
    queue.post(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 5000));
    queue.post(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 8000));
    queue.post(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 5000));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"update 5", "update 6", "update 5", "state 5",
                                                      "gain 5000", "gain 8000"}));
}

TEST(MessageQueue, KindsSharingATemplateAreNotEqual) {
    MessageQueue queue;
    queue.post(std::make_unique<DisplaySetIdle>(1));
    queue.post(std::make_unique<DisplaySetLayoutA>(1));
    queue.post(std::make_unique<DisplaySetIdle>(1));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"id 16", "id 27"}));
}

TEST(MessageQueue, AppendNeverCoalescesAndWithdrawTakesTheOldestEqual) {
    MessageQueue queue;
    queue.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    queue.append(std::make_unique<ForceFeedback::UpdateGlobalGain>(1, 7));
    queue.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
    EXPECT_EQ(queue.size(), 3u);
    EXPECT_TRUE(queue.withdraw(ForceFeedback::UpdateEffect(1, 5)));
    EXPECT_EQ(Drain(queue), (std::vector<std::string>{"gain 7", "update 5"}));
    EXPECT_FALSE(queue.withdraw(ForceFeedback::UpdateEffect(1, 5)));
}

TEST(MessageQueue, ATicketWithdrawsOnlyItsOwnMessage) {
    MessageQueue queue;
    const auto mine = queue.append(std::make_unique<Display::IsSupported<15>>(1));
    queue.take();                                                // the driver thread has it now
    queue.append(std::make_unique<Display::IsSupported<15>>(1)); // another caller's
    EXPECT_FALSE(queue.withdraw(mine));
    EXPECT_EQ(queue.size(), 1u);

    const auto theirs = queue.append(std::make_unique<Display::IsSupported<15>>(1));
    EXPECT_TRUE(queue.withdraw(theirs));
    EXPECT_EQ(queue.size(), 1u);
}

TEST(MessageQueue, ATicketOfAReplacedMessageNamesNothing) {
    MessageQueue queue;
    const auto first = queue.append(std::make_unique<ForceFeedback::UpdateEffect>(1, 5));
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
    queue.post(std::make_unique<ForceFeedback::DirectInputDeviceArrival>(device));
    queue.post(std::make_unique<ForceFeedback::DirectInputDeviceArrival>(twin));
    EXPECT_NE(queue.post(std::make_unique<ForceFeedback::DirectInputDeviceArrival>(device)),
              nullptr);
    queue.post(std::make_unique<ForceFeedback::DirectInputDeviceRemoval>(device));
    EXPECT_EQ(queue.size(), 3u);
}

TEST(MessageQueue, NullIsNotInserted) {
    MessageQueue queue;
    EXPECT_EQ(queue.post(nullptr), nullptr);
    queue.append(nullptr);
    EXPECT_EQ(queue.size(), 0u);
}

} // namespace
} // namespace ffbtest::vxp
