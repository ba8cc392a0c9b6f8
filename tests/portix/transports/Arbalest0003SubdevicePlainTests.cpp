// The bridge sub-device: writes become bridge messages to its slot, the
// bridge's messages of its slot become its reads.

#include "AccessoryHarness.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/promise.hpp"
#include "features/arbalest/Feature0003ArbPPBridge.hpp"
#include "tests/common/Eventually.hpp"
#include "transports/Arbalest0003SubdevicePlain.hpp"

#include <gtest/gtest.h>

namespace ffbtest::transports {
namespace {

using portix::ErrorCode;

// Feature index at which the fake parent holds the bridge; bridge_message injects the bridge's
// notifications there.
constexpr int kBridgeIndex = 2;
// Protocol the fake parent reports and the bridge feature is made for.
constexpr int kArbalest = 4;

// Waits for the write and returns the PortixException's code, or Success when the write completes;
// other exceptions propagate.
ErrorCode failure_of(portix::future<void> write) {
    try {
        get_in_time(write);
    } catch (const portix::PortixException& e) {
        return e.status().code;
    }
    return ErrorCode::Success;
}

// A parent with the bridge: it answers the connection info with an MTU of 20
// and slots 2 and 4, and acknowledges every fragment.
class BridgeSubdeviceTest : public AccessoryBusTest {
protected:
    void SetUp() override {
        FakeDevice::Options options;
        options.protocol = kArbalest;
        parent_ = FakeDevice::create(options);
        // The bridge feature is made at kBridgeIndex; SetUp stops if it comes back null.
        bridge_ = parent_->make<portix::Feature0003ArbPPBridge>(0x0003, kBridgeIndex, kArbalest);
        ASSERT_NE(bridge_, nullptr);
        parent_->set_responder([](const RecordedRequest& r) {
            // The function number is the high nibble of the fourth frame byte: function 0 gets the
            // connection-info answer, every other function an empty payload, which acknowledges
            // each sent fragment.
            const int function = r.frame[3] >> 4;
            return function == 0 ? FakeOutcome::payload({0x00, 20, 0x00, 0x14, 0x01})
                                 : FakeOutcome::payload({});
        });
        // The base SetUp runs last so the bus is created over this bridge parent, not the default
        // one.
        AccessoryBusTest::SetUp();
    }

    std::shared_ptr<portix::AccessoryDevice> subdevice(int slot, bool connected = true,
                                                       int mtu = 20) {
        // Kind 1 announces a bridge sub-device, as the cast in the first test confirms, and mtu is
        // passed as the report size.
        bus_->set_subdevice_present(slot, true, connected, parent_->product_id(),
                                    "Accessory #" + std::to_string(slot), mtu, 1);
        return accessory(slot);
    }

    // The fragments the bridge was asked to send, as parameters.
    std::vector<Bytes> fragments() {
        std::vector<Bytes> sent;
        for (const auto& r : parent_->requests()) {
            // Function 1 requests are the sends; their parameters start after the four leading
            // frame bytes.
            if ((r.frame[3] >> 4) == 1) {
                sent.emplace_back(r.frame.begin() + 4, r.frame.end());
            }
        }
        return sent;
    }

    void bridge_message(int slot, const Bytes& payload) {
        // The slot goes in the high nibble of the first byte and the payload length in the second:
        // slot 2 with two bytes gives 20 02 followed by them.
        Bytes event{static_cast<portix::Byte>(slot << 4),
                    static_cast<portix::Byte>(payload.size())};
        event.insert(event.end(), payload.begin(), payload.end());
        // Raised as event 1 of the bridge's feature index, as the parent would report it.
        parent_->inject_notification(kBridgeIndex, 1, event);
    }

    std::shared_ptr<portix::Feature0003ArbPPBridge> bridge_;
};

TEST_F(BridgeSubdeviceTest, AnswersAsAnArbalestAccessoryOfItsSlot) {
    // An MTU of 64 shows up as report 1 with a length of 63.
    const auto sub = subdevice(4, true, 64);
    ASSERT_NE(std::dynamic_pointer_cast<portix::Arbalest0003SubdevicePlain>(sub), nullptr);
    EXPECT_EQ(sub->protocol_family(), 2);
    EXPECT_EQ(sub->connection_type(), 5);
    EXPECT_EQ(sub->device_index(), 4);
    EXPECT_EQ(sub->report_lengths(), (std::map<int, int>{{1, 63}}));
}

TEST_F(BridgeSubdeviceTest, PayloadUpToTheMtuLeavesAsOneMessageToItsSlot) {
    const auto sub = subdevice(2);
    Bytes payload(20);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<portix::Byte>(0xA0 + i);
    }
    EXPECT_EQ(failure_of(sub->write_async(payload, true, portix::DeviceInterface::Primary)),
              ErrorCode::Success);
    // Slot 2 in the high nibble gives 0x20, followed by the length 20 and the twenty payload
    // bytes.
    Bytes expected{0x20, 20};
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(fragments(), std::vector<Bytes>{expected});

    // One byte over the MTU fails with ArbppInvalidSize and sends nothing, so only the earlier
    // fragment stays recorded.
    payload.push_back(0xFF);
    EXPECT_EQ(failure_of(sub->write_async(payload, true, portix::DeviceInterface::Primary)),
              ErrorCode::ArbppInvalidSize);
    EXPECT_EQ(fragments().size(), 1u);
}

TEST_F(BridgeSubdeviceTest, MessagesOfItsSlotBecomeReadsOnceItHasWritten) {
    const auto two = subdevice(2);
    const auto four = subdevice(4);
    EventRecorder heard_two, heard_four;
    heard_two.listen_reads(two);
    heard_four.listen_reads(four);

    // Sent before slot 2 has written anything, so it is not delivered.
    bridge_message(2, {0x01, 0x02});
    EXPECT_TRUE(heard_two.reads().empty());

    // Both sub-devices write; the following message is addressed to slot 2 only.
    get_in_time(two->write_async({0x00, 0x10}, true, portix::DeviceInterface::Primary));
    get_in_time(four->write_async({0x00, 0x10}, true, portix::DeviceInterface::Primary));
    bridge_message(2, {0x00, 0x05, 0x1A, 0x07});
    const auto events = heard_two.events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].report, (Bytes{0x00, 0x05, 0x1A, 0x07}));
    // Bridge reads carry value 0, their own length and the Primary channel.
    EXPECT_EQ(events[0].value, 0u);
    EXPECT_EQ(events[0].length, 4u);
    EXPECT_EQ(events[0].channel, portix::DeviceInterface::Primary);
    // Slot 4 hears nothing of slot 2's message.
    EXPECT_TRUE(heard_four.reads().empty());
}

TEST_F(BridgeSubdeviceTest, DisconnectedSubdeviceDoesNotAskTheParent) {
    const auto sub = subdevice(2, false);
    // The write fails before any request is made, and the same code is left as the last error.
    EXPECT_EQ(failure_of(sub->write_async({0x00, 0x10}, true, portix::DeviceInterface::Primary)),
              ErrorCode::NotConnected);
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::NotConnected);
    EXPECT_TRUE(parent_->requests().empty());
}

// A parent whose bridge lookup completes only when the test says so.
class SlowLookupParent : public FakeDevice {
public:
    // Default options; only the feature lookup is replaced, so the bridge lookup waits until the
    // test resolves it.
    SlowLookupParent() : FakeDevice(Options{}) {}
    portix::future<std::shared_ptr<portix::IFeature>> feature_by_type_async(const std::type_info&,
                                                                            int) override {
        // Every lookup hands out a future of the one promise, which the test sets.
        return lookup.get_future();
    }
    portix::promise<std::shared_ptr<portix::IFeature>> lookup;
};

TEST(BridgeSubdeviceRemoval, WriteOfASubdeviceRemovedMeanwhileFailsWithDeviceRemoved) {
    auto parent = std::make_shared<SlowLookupParent>();
    auto bridge = parent->make<portix::Feature0003ArbPPBridge>(0x0003, kBridgeIndex, kArbalest);
    auto bus = portix::AccessoryBus::create(nullptr, parent);
    bus->set_subdevice_present(2, true, true, parent->product_id(), "Accessory #2", 20, 1);
    auto sub = bus->devices().at(0);
    // The write starts while the bridge lookup is still pending.
    auto write = sub->write_async({0x00, 0x10}, true, portix::DeviceInterface::Primary);

    // Removing slot 2 and then dropping the last outside reference destroys the sub-device: the
    // pending write does not keep it alive.
    bus->set_subdevice_present(2, false, false, 0, "", 0, 1);
    std::weak_ptr<portix::IHardwareDevice> gone = sub;
    sub.reset();
    ASSERT_TRUE(gone.expired());
    // Completing the lookup now must fail the write with DeviceRemoved and send nothing to the
    // parent.
    parent->lookup.set_value(bridge);
    EXPECT_EQ(failure_of(std::move(write)), ErrorCode::DeviceRemoved);
    EXPECT_TRUE(parent->requests().empty());
}

} // namespace
} // namespace ffbtest::transports
