// The simulated hubs against the two features: a VXP hub whose sub-devices
// come and go with the sub-devices feature's reports and answer frames
// addressed to their number, and an Arbalest hub whose sub-devices answer the
// packets that reach them through the accessory bridge's fragments.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/arbalest/interfaces/IFeature0003ArbPPBridge.hpp"
#include "features/device_info/interfaces/IFeature0009Subdevices.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/AccessoryHubFakes.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"
#include "tests/sim/SimBridgeHub.hpp"
#include "tests/sim/SimSubdeviceHub.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Bridge = IIFeature0003ArbPPBridge;
using Protocol = SimulatedVxpDevice::Protocol;
using Direction = SimBridgeHub::LogEntry::Direction;

// Product id the tests expect in every announcement, the same value FakeHubDevice::create gives
// its device.
constexpr int kProductId = 0x1234;

// The root's GetFeature request for 0x0001, as a protocol-level device frames it.
const Bytes kGetFeatureSet{0x10, 0xFF, 0x00, 0x01, 0x00, 0x01, 0x00};

// What a fresh simulated device of `protocol` answers to `frame`.
std::vector<InputReport> reference_answer(Protocol protocol, const Bytes& frame) {
    // A separate simulator with no hub installed gives the answer a lone device would, which a
    // sub-device reached through the hub must reproduce.
    SimulatedVxpDevice reference(protocol);
    return reference.receive(frame);
}

Bytes without_prefix(const Bytes& report) {
    // Drops the first two bytes and needs a report of at least two; for a 20-byte frame it yields
    // the 18 bytes the bridge carries.
    return Bytes(report.begin() + 2, report.end());
}

// Members initialise in declaration order, so the hub is installed on sim before the device exists
// and the constructor only wires them together.
struct VxpHub {
    std::shared_ptr<SimulatedVxpDevice> sim = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimSubdeviceHub> hub = SimSubdeviceHub::install(sim);
    std::shared_ptr<FakeHubDevice> device = FakeHubDevice::create(Feature::kProtocolVxp20);
    std::shared_ptr<FakeEntryManager> manager = std::make_shared<FakeEntryManager>();
    std::shared_ptr<IFeature0009Subdevices> feature;

    VxpHub() {
        // The manager goes in before the feature is built so become_accessory_bus can succeed once
        // enabling asks for a bus.
        device->set_manager(manager);
        // Frames the device sends reach the simulator, whose hub serves the sub-devices feature at
        // feature_index().
        device->forward_to(sim);
        feature = device->make<IFeature0009Subdevices>(0x0009, hub->feature_index());
    }
};

TEST(SimSubdeviceHub, SubdevicesComeAndGoOnTheBus) {
    VxpHub f;
    // Added before enabling, so slot 3 is announced by the first enumeration rather than as a live
    // change.
    f.hub->add_subdevice(3, std::make_shared<SimulatedVxpDevice>(), 20);
    get_in_time(f.feature->EnableSubdevices());
    EXPECT_EQ(f.hub->enumerations(), 1u);
    const auto bus = f.device->bus();
    ASSERT_NE(bus, nullptr) << "enabling the sub-devices made no accessory bus";
    // Kind 0 marks the VXP hub's announcements; the Arbalest hub's carry 1.
    EXPECT_EQ(bus->calls(),
              (std::vector<Announcement>{{3, true, true, kProductId, "Accessory #3", 20, 0}}));

    std::uint8_t count = 0;
    ASSERT_TRUE(f.feature->GetSubdevicesInfo(&count, nullptr));
    EXPECT_EQ(count, 1);
    IIFeature0009Subdevices::SubdeviceFlags flags;
    std::uint8_t size = 0;
    ASSERT_TRUE(f.feature->GetSubdeviceInfo(3, &flags, &size));
    EXPECT_TRUE(flags.present);
    EXPECT_EQ(size, 20);

    // Cleared so only the announcements caused by the next two hub changes are compared.
    bus->clear();
    f.hub->add_subdevice(5, std::make_shared<SimulatedVxpDevice>(), 32);
    f.hub->remove_subdevice(3);
    // A removed slot is announced not present and not connected with report size 0, after the
    // addition, in call order.
    EXPECT_EQ(bus->calls(), (std::vector<Announcement>{
                                {5, true, true, kProductId, "Accessory #5", 32, 0},
                                {3, false, false, kProductId, "Accessory #3", 0, 0},
                            }));

    bus->clear();
    // Re-enumeration announces only what is present now, slot 5, and says nothing about the
    // removed slot 3.
    bus->reenumerate();
    EXPECT_EQ(f.hub->enumerations(), 2u);
    EXPECT_EQ(bus->calls(),
              (std::vector<Announcement>{{5, true, true, kProductId, "Accessory #5", 32, 0}}));
}

TEST(SimSubdeviceHub, FramesReachTheSubdeviceOfTheirNumber) {
    auto sim = std::make_shared<SimulatedVxpDevice>();
    auto hub = SimSubdeviceHub::install(sim);
    auto sub = std::make_shared<SimulatedVxpDevice>();
    hub->add_subdevice(3, sub);
    (void)sim->take_unsolicited();

    // Byte 1 carries the sub-device number; the root's request has 0xFF there.
    Bytes to_three = kGetFeatureSet;
    to_three[1] = 0x03;
    const auto replies = sim->receive(to_three);
    const auto expected = reference_answer(Protocol::Vxp20, to_three);
    // Guards the comparison below against an empty reference answer.
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].bytes, expected[0].bytes);
    // The reply keeps the sub-device number, so the host can tell which device answered.
    EXPECT_EQ(replies[0].bytes[1], 0x03);
    EXPECT_EQ(sub->received_frames(), std::vector<Bytes>{to_three});
    // The hub's own simulator counts no request, so the frame went only to the sub-device.
    EXPECT_EQ(sim->request_count(), 0u);

    Bytes to_four = to_three;
    to_four[1] = 0x04;
    // Slot 4 holds no sub-device, so the frame gets no reply at all.
    EXPECT_TRUE(sim->receive(to_four).empty());

    // The sub-device's own reports leave the hub under its number.
    sub->queue_notification(0x02, 1, {0x55});
    const auto reports = sim->take_unsolicited();
    ASSERT_EQ(reports.size(), 1u);
    // The sub-device's own notification, with byte 1 rewritten to its slot number 3.
    Bytes expected_report = frames::make_notification(0x02, 1, {0x55});
    expected_report[1] = 0x03;
    EXPECT_EQ(reports[0].bytes, expected_report);

    hub->remove_subdevice(3);
    (void)sim->take_unsolicited();
    // After removal the slot is silent again.
    EXPECT_TRUE(sim->receive(to_three).empty());
}

// Collects bridge messages in arrival order; subscribed on the immediate executor, they are
// present right after the call that caused them.
class Messages : public Subscriber<Bridge::MessageEvent> {
public:
    void onMessageEvent(Bridge::Message message) override { received.push_back(message); }
    std::vector<Bridge::Message> received;
};

struct ArbalestHub {
    std::shared_ptr<SimulatedVxpDevice> sim =
        std::make_shared<SimulatedVxpDevice>(Protocol::Arbalest);
    // An mtu of 14 gives packets of one header byte plus at most 13 link bytes, and 14 is the
    // packet size the tests expect in announcements and entries.
    std::shared_ptr<SimBridgeHub> hub = SimBridgeHub::install(sim, {.mtu = 14});
    std::shared_ptr<FakeHubDevice> device = FakeHubDevice::create(Feature::kProtocolArbalest);
    std::shared_ptr<FakeEntryManager> manager = std::make_shared<FakeEntryManager>();
    std::shared_ptr<IFeature0003ArbPPBridge> bridge;
    std::shared_ptr<SimulatedVxpDevice> sub =
        std::make_shared<SimulatedVxpDevice>(Protocol::Arbalest);
    Messages messages;

    ArbalestHub() {
        // The manager is set before the bridge is made, so a connected slot can obtain a bus.
        device->set_manager(manager);
        device->forward_to(sim);
        bridge = make_arbalest<IFeature0003ArbPPBridge>(device, 0x0003, hub->feature_index());
        messages.subscribe(bridge, immediate_executor());
    }

    // The packets of the messages received so far, put together.
    Bytes reassembled() const {
        // Skips the first payload byte of each message, the sequence header, and joins the rest in
        // arrival order.
        Bytes out;
        for (const auto& m : messages.received) {
            out.insert(out.end(), m.payload.begin() + 1, m.payload.end());
        }
        return out;
    }
};

TEST(SimBridgeHub, AConnectedSlotEnablesTheHub) {
    ArbalestHub f;
    // Adding a connected slot, with no enable call, is expected to create the bus and register one
    // Arbalest entry.
    f.hub->add_subdevice(2, f.sub);
    const auto bus = f.device->bus();
    ASSERT_NE(bus, nullptr) << "a connected slot made no accessory bus";
    EXPECT_EQ(bus->calls(),
              (std::vector<Announcement>{{2, true, true, kProductId, "Accessory #2", 14, 1}}));
    ASSERT_EQ(f.manager->config_items().size(), 1u);
    EXPECT_EQ(f.manager->config_items()[0].packet_size, 14u);

    bus->clear();
    f.hub->remove_subdevice(2);
    // set_connected only changes what subdevice_connected answers; the expected announcements
    // below contain nothing caused by it.
    bus->set_connected(2, true);
    f.hub->add_subdevice(4, std::make_shared<SimulatedVxpDevice>(Protocol::Arbalest));
    EXPECT_EQ(bus->calls(), (std::vector<Announcement>{
                                {2, false, false, kProductId, "Accessory #2", 14, 1},
                                {4, true, true, kProductId, "Accessory #4", 14, 1},
                            }));
}

TEST(SimBridgeHub, ARequestInPacketsIsAnsweredInPackets) {
    ArbalestHub f;
    f.hub->add_subdevice(2, f.sub);
    f.hub->clear_log();

    // A long frame: its 18 link bytes need two packets of at most 13.
    Bytes frame{0x11, 0xFF, 0x00, 0x01, 0x00, 0x01};
    // Zero-padded to 20 bytes, which leaves 18 link bytes without the prefix, split 13 and 5.
    frame.resize(20, 0);
    const Bytes link = without_prefix(frame);
    const Bytes first = [&] {
        // Header 0x01 marks sequence 0 with more to follow; 0x02 marks sequence 1 as the last.
        Bytes p{0x01};
        p.insert(p.end(), link.begin(), link.begin() + 13);
        return p;
    }();
    const Bytes second = [&] {
        Bytes p{0x02};
        p.insert(p.end(), link.begin() + 13, link.end());
        return p;
    }();
    get_in_time(f.bridge->SendFragment({2, first}));
    // Nothing is answered until the last packet arrives, so the frame is handled only once
    // complete.
    EXPECT_TRUE(f.messages.received.empty());
    get_in_time(f.bridge->SendFragment({2, second}));

    const auto expected = reference_answer(Protocol::Arbalest, frame);
    ASSERT_EQ(expected.size(), 1u);
    // The answer comes back in packets whose bodies, joined, equal the lone device's answer
    // without its two-byte prefix.
    EXPECT_EQ(f.reassembled(), without_prefix(expected[0].bytes));
    ASSERT_EQ(f.messages.received.size(), 2u);
    EXPECT_EQ(f.messages.received[0].slot, 2);
    ASSERT_FALSE(f.messages.received[0].payload.empty());
    ASSERT_FALSE(f.messages.received[1].payload.empty());
    EXPECT_EQ(f.messages.received[0].payload[0], 0x01); // sequence 0, more follow
    EXPECT_EQ(f.messages.received[1].payload[0], 0x02); // sequence 1, last
    // The sub-device receives the whole frame once, prefix included.
    EXPECT_EQ(f.sub->received_frames(), std::vector<Bytes>{frame});

    const auto log = f.hub->bridge_log();
    // Two packets in and two out, logged in that order.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].direction, Direction::ToAccessory);
    EXPECT_EQ(log[0].bytes, first);
    EXPECT_EQ(log[1].bytes, second);
    EXPECT_EQ(log[2].direction, Direction::FromAccessory);
    EXPECT_EQ(log[2].slot, 2);
    EXPECT_EQ(log[2].bytes, f.messages.received[0].payload);
    EXPECT_EQ(log[3].bytes, f.messages.received[1].payload);
}

TEST(SimBridgeHub, SubdeviceReportsAndEmptySlots) {
    ArbalestHub f;
    f.hub->add_subdevice(2, f.sub);
    f.sub->queue_notification(0x03, 0, {0xAB});
    // The sub-device's notification reaches subscribers as bridge messages from slot 2 without any
    // request.
    EXPECT_EQ(f.reassembled(), without_prefix(frames::make_notification(0x03, 0, {0xAB})));
    for (const auto& m : f.messages.received) {
        EXPECT_EQ(m.slot, 2);
    }

    // A slot without a sub-device refuses the fragment.
    EXPECT_EQ(failure_of(f.bridge->SendFragment({7, {0x00, 0x00, 0x01}})).code,
              ErrorCode::ArbppNotConnected);
}

} // namespace
} // namespace ffbtest::features
