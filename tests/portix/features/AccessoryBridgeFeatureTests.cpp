// Accessory bridge (Arbalest 0x0003): connection information and fragments on
// the wire, the connection-state and message events, and the hub: enabling it
// on the first connected slot, walking the slots to the device manager and the
// accessory bus, and enumerating again when the bus asks.

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/arbalest/interfaces/IFeature0003ArbPPBridge.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/AccessoryHubFakes.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Bridge = IIFeature0003ArbPPBridge;

// Feature index of the bridge: every request frame carries it as its third byte, after 0x10 or
// 0x11 and 0xFF.
constexpr std::uint8_t kIndex = 0x05;
constexpr int kProductId = 0x1234;

// Returns n bytes holding 0, 1, 2 and so on, so a payload that is cut short or shifted is easy to
// spot; the cast wraps past 255, so counting(300) holds 0..255 and then 0..43.
Bytes counting(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(i);
    }
    return out;
}

// Takes head by value and appends tail to that copy, so the caller's head is left unchanged.
Bytes concat(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// The GetConnectionInfo reply.
FakeOutcome connection(std::uint16_t mtu, std::uint16_t mask, std::uint8_t type = 1) {
    // The reply is the MTU in two bytes, high first, then the slot mask in two bytes, high first,
    // then the sub-device type; connection(20, 0x0005) gives {0x00, 0x14, 0x00, 0x05, 0x01}.
    return exact_reply({static_cast<std::uint8_t>(mtu >> 8), static_cast<std::uint8_t>(mtu),
                        static_cast<std::uint8_t>(mask >> 8), static_cast<std::uint8_t>(mask),
                        type});
}

// Records every connection-state mask and message the bridge delivers, in arrival order, so a test
// can compare whole sequences; it subscribes to one event or both through the executor the test
// passes.
class BridgeEvents : public Subscriber<Bridge::ConnectionStateChangedEvent>,
                     public Subscriber<Bridge::MessageEvent> {
public:
    void onConnectionStateChangedEvent(std::bitset<16> slots) override {
        masks.push_back(slots.to_ulong());
    }
    void onMessageEvent(Bridge::Message message) override { messages.push_back(message); }
    std::vector<unsigned long> masks;
    std::vector<Bridge::Message> messages;
};

// A bridge at kIndex on a fake device of the Arbalest family; each test builds a fresh one so no
// scripted reply, held request or known MTU leaks between cases.
struct Hub {
    std::shared_ptr<FakeHubDevice> device = FakeHubDevice::create(Feature::kProtocolArbalest);
    std::shared_ptr<FakeEntryManager> manager = std::make_shared<FakeEntryManager>();
    std::shared_ptr<IFeature0003ArbPPBridge> bridge =
        make_arbalest<IFeature0003ArbPPBridge>(device, 0x0003, kIndex);

    // Hub(false) leaves the device without a manager, which is how the ShuttingDown failure of
    // EnableHub is reached.
    explicit Hub(bool with_manager = true) {
        if (with_manager) {
            device->set_manager(manager);
        }
    }
    // Hands the payload to the bridge as report number event, as if the device had sent it: 0
    // carries a connection-state mask, 1 a message.
    void report(unsigned event, const Bytes& payload) {
        std::dynamic_pointer_cast<Feature>(bridge)->dispatch_report(event, payload);
    }
    // The hub on with this connection information; the records of the
    // enabling step are cleared.
    void enable(std::uint16_t mtu, std::uint16_t mask, std::uint8_t type = 1) {
        // Only the GetConnectionInfo reply is scripted, so enabling must ask for nothing else.
        device->script(connection(mtu, mask, type));
        get_in_time(bridge->EnableHub());
        // Clearing requests and bus calls after enabling leaves only what the test itself causes
        // to be compared.
        device->clear_requests();
        const auto bus = device->bus();
        ASSERT_NE(bus, nullptr) << "enabling the hub made no accessory bus";
        bus->clear();
    }
    // The MTU known without the hub, through SendFragment's own fetch.
    void learn_mtu(std::uint16_t mtu) {
        // An empty fragment to slot 0 fits any MTU, so the call makes SendFragment fetch the
        // connection information once and then send; the second scripted reply answers the
        // fragment.
        device->script(connection(mtu, 0x0001));
        device->script(exact_reply({}));
        // learn_mtu does not enable the hub: it stores only the MTU that later SendFragment calls
        // check against.
        get_in_time(bridge->SendFragment({0, {}}));
        device->clear_requests();
    }
};

// The announcement a walk is expected to make for one slot; present fills two fields, and the name
// and MTU vary by slot and test, e.g. slot 2 gives the name "Accessory #2".
Announcement slot_announcement(int slot, bool present, int mtu) {
    return {slot, present, present, kProductId, "Accessory #" + std::to_string(slot), mtu, 1};
}

// The lookup by interface type must give 0x0003 for the Arbalest family and throw for VXP 2.0, and
// make must return nothing there, because id 0x0003 means another feature in that family.
TEST(Feature0003ArbPPBridge, RegisteredForTheArbalestFamilyOnly) {
    // Bridge sub-devices find the bridge by its interface type.
    EXPECT_EQ(
        Feature::feature_id_for_type(Feature::kProtocolArbalest, typeid(IFeature0003ArbPPBridge)),
        0x0003u);
    EXPECT_THROW(
        Feature::feature_id_for_type(Feature::kProtocolVxp20, typeid(IFeature0003ArbPPBridge)),
        PortixException);
    // Id 0x0003 of the VXP family stays the firmware information.
    auto device = make_device();
    EXPECT_FALSE(device->make<IFeature0003ArbPPBridge>(0x0003, kIndex, Feature::kProtocolVxp20));
}

// Fragment parameters are the slot in the high nibble and bits 11..8 of the length in the low
// nibble, then the low length byte, then the data; three parameter bytes still go in a 0x10 frame,
// while 22 go in a 0x11 frame.
TEST(Feature0003ArbPPBridge, RequestFrames) {
    Hub hub;
    ASSERT_TRUE(hub.bridge);
    hub.learn_mtu(20);
    const Bytes twenty = counting(20);
    // learn_mtu(20) came first, so these calls send at once and never fetch the MTU again.
    expect_frames(hub.device, {
                                  {"GetConnectionInfo",
                                   [&] { hub.bridge->GetConnectionInfo().ignore(); },
                                   {0x10, 0xFF, kIndex, 0x01}},
                                  {"20 bytes to slot 3 (the MTU)",
                                   [&] {
                                       hub.bridge->SendFragment({3, twenty}).ignore();
                                   },
                                   concat({0x11, 0xFF, kIndex, 0x11, 0x30, 0x14}, twenty)},
                                  {"empty to slot 3",
                                   [&] {
                                       hub.bridge->SendFragment({3, {}}).ignore();
                                   },
                                   {0x10, 0xFF, kIndex, 0x11, 0x30, 0x00}},
                                  {"one byte to slot 15",
                                   [&] {
                                       // Slot 15 fills the whole high nibble: 15 << 4 is 0xF0, and
                                       // one byte of length leaves the low nibble 0.
                                       hub.bridge->SendFragment({15, {0xAB}}).ignore();
                                   },
                                   {0x10, 0xFF, kIndex, 0x11, 0xF0, 0x01, 0xAB}},
                              });

    Hub big;
    big.learn_mtu(512);
    const Bytes three_hundred = counting(300);
    // 300 is 0x12C, so slot 2 and the length's top bits give 0x21 and the low byte gives 0x2C.
    expect_frames(big.device, {{"300 bytes to slot 2: length bits 11..8 beside the slot",
                                [&] {
                                    big.bridge->SendFragment({2, three_hundred}).ignore();
                                },
                                concat({0x11, 0xFF, kIndex, 0x11, 0x21, 0x2C}, three_hundred)}});

    Hub widest;
    widest.learn_mtu(0x2000);
    const Bytes longest = counting(0x0FFF);
    // 0x0FFF is the largest length twelve bits hold, so slot 1 gives 0x1F 0xFF; the MTU of 0x2000
    // is set high so that the length field, not the MTU, is the limit.
    expect_frames(widest.device, {{"4095 bytes, the longest a length field states",
                                   [&] {
                                       widest.bridge->SendFragment({1, longest}).ignore();
                                   },
                                   concat({0x11, 0xFF, kIndex, 0x11, 0x1F, 0xFF}, longest)}});
}

TEST(Feature0003ArbPPBridge, DecodesConnectionInformation) {
    struct Case {
        Bytes reply;
        std::uint16_t mtu;
        unsigned long slots;
        std::uint32_t type;
    } cases[] = {
        {{0x00, 0x14, 0x00, 0x05, 0x01}, 20, 0x0005, 1},
        {{0x00, 0x40, 0x80}, 64, 0x8000, 0},
        {{0x00, 0x14, 0x00, 0x05, 0x01, 0xFF, 0xFF}, 20, 0x0005, 1},
        {{0x01, 0x00, 0xFF, 0xFF, 0x07}, 256, 0xFFFF, 7},
        {{0x02}, 0x0200, 0, 0},
        {{}, 0, 0, 0},
    };
    // Replies shorter than five bytes read their missing bytes as zero, and bytes after the fifth
    // are ignored: {0x00, 0x40, 0x80} gives MTU 64, mask 0x8000 and type 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        Hub hub;
        hub.device->script(exact_reply(c.reply));
        const auto info = get_in_time(hub.bridge->GetConnectionInfo());
        EXPECT_EQ(info.mtu, c.mtu);
        EXPECT_EQ(info.connectedSlots.to_ulong(), c.slots);
        EXPECT_EQ(info.subdeviceType, c.type);
    }
    Hub hub;
    hub.learn_mtu(20);
    // Both calls are made with a failing device reply and must fail through their returned
    // results.
    expect_async_failures(hub.device, {{"GetConnectionInfo", failing<Bridge::ConnectionInfo>([&] {
                                            return hub.bridge->GetConnectionInfo();
                                        })},
                                       {"SendFragment", failing<void>([&] {
                                            return hub.bridge->SendFragment({1, {0x01}});
                                        })}});
}

// Each case must fail before anything goes out: the slot is checked against four bits, the size
// against the MTU and against the twelve-bit length field.
TEST(Feature0003ArbPPBridge, RefusedFragmentsSendNothing) {
    struct Case {
        const char* what;
        std::uint16_t mtu;
        Bridge::Message fragment;
        ErrorCode code;
        std::string text; // what() of the failure
    } cases[] = {
        {"one byte beyond the MTU",
         20,
         {3, counting(21)},
         ErrorCode::ArbppInvalidSize,
         "PortixExceptionArbppInvalidSize, Fragment size (21) is greater than MTU (20)"},
        // Four bits carry the slot: 16 would reach slot 0.
        {"slot 16",
         20,
         {16, {0x01}},
         ErrorCode::ArbppInvalidParam,
         "PortixExceptionArbppInvalidParam, slot is outside 0 to 15"},
        {"slot 255",
         20,
         {255, {}},
         ErrorCode::ArbppInvalidParam,
         "PortixExceptionArbppInvalidParam, slot is outside 0 to 15"},
        // A device's MTU beyond 12 bits would let the length field lie.
        {"longer than a length field states",
         0x2000,
         {1, counting(0x1000)},
         ErrorCode::ArbppInvalidSize,
         "PortixExceptionArbppInvalidSize, Fragment size is greater than its length field"},
    };
    // A fresh hub per case, with requests cleared by learn_mtu, so frames() holds only what the
    // refused call itself would have sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        hub.learn_mtu(c.mtu);
        auto result = hub.bridge->SendFragment(c.fragment);
        try {
            get_in_time(result);
            ADD_FAILURE() << "sent";
        } catch (const PortixException& e) {
            EXPECT_EQ(e.status().code, c.code);
            EXPECT_EQ(std::string(e.what()), c.text);
        }
        // No frame at all, not even a second MTU fetch, since learn_mtu already stored the MTU.
        EXPECT_TRUE(hub.device->frames().empty());
    }
}

// An MTU of 0 is not kept as known, so each call asks again; a non-zero MTU is fetched once and
// then reused.
TEST(Feature0003ArbPPBridge, SendFragmentFetchesTheMtuUntilItIsKnown) {
    Hub hub;
    // MTU 0: each call asks again, and only an empty fragment fits.
    for (int round = 0; round < 2; ++round) {
        // With MTU 0 a one-byte fragment is refused after the fetch, so each round leaves exactly
        // one GetConnectionInfo frame.
        hub.device->script(connection(0, 0));
        try {
            get_in_time(hub.bridge->SendFragment({2, {0x01}}));
            ADD_FAILURE() << "sent";
        } catch (const PortixException& e) {
            EXPECT_EQ(e.status().code, ErrorCode::ArbppInvalidSize);
            EXPECT_STREQ(
                e.what(),
                "PortixExceptionArbppInvalidSize, Fragment size (1) is greater than MTU (0)");
        }
    }
    // Two rounds, two fetches and no fragment: the MTU of 0 was never stored.
    EXPECT_EQ(hub.device->frames(), std::vector<Bytes>(2, Bytes{0x10, 0xFF, kIndex, 0x01}));

    // The fetch's failure leaves the call itself.
    hub.device->script(FakeOutcome::device_error(9, {0, 0}));
    // Device error 9 on the fetch becomes PortixExceptionArbppBusy thrown by the SendFragment call
    // itself, not stored in its result.
    EXPECT_THROW(hub.bridge->SendFragment({2, {0x01}}), PortixExceptionArbppBusy);

    // Once known, the MTU is not asked for again.
    hub.device->clear_requests();
    hub.device->script(connection(20, 0x0004));
    hub.device->script(exact_reply({}));
    // The first send fetches MTU 20 and sends; the second sends only, as the frame list below
    // shows, with slot 2 and length 1 giving 0x20 0x01.
    get_in_time(hub.bridge->SendFragment({2, {0x01}}));
    hub.device->script(exact_reply({}));
    get_in_time(hub.bridge->SendFragment({2, {0x02}}));
    EXPECT_EQ(hub.device->frames(),
              (std::vector<Bytes>{{0x10, 0xFF, kIndex, 0x01},
                                  {0x10, 0xFF, kIndex, 0x11, 0x20, 0x01, 0x01},
                                  {0x10, 0xFF, kIndex, 0x11, 0x20, 0x01, 0x02}}));
}

// Messages use the fragment layout: slot in the high nibble of byte 0, twelve length bits across
// byte 0 and byte 1, then the data; a length the report cannot fill delivers nothing.
TEST(Feature0003ArbPPBridge, MessageEvents) {
    // 0x31 0x00 is slot 3 with length 0x100, so 256 data bytes fill it exactly and 255 fall one
    // short.
    Bytes slot3_all = concat({0x31, 0x00}, counting(256));
    Bytes slot3_short = concat({0x31, 0x00}, counting(255));
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<Bridge::Message> messages;
    } cases[] = {
        {"bytes after the length are not the message",
         1,
         {0x20, 0x03, 0xAA, 0xBB, 0xCC, 0xDD},
         {{2, {0xAA, 0xBB, 0xCC}}}},
        {"zero padding within the report",
         1,
         {0x20, 0x05, 0xAA, 0x00, 0x00, 0x00, 0x00},
         {{2, {0xAA, 0x00, 0x00, 0x00, 0x00}}}},
        {"length 0x100", 1, slot3_all, {{3, counting(256)}}},
        {"empty: slot 0, no bytes", 1, {}, {{0, {}}}},
        {"the slot byte alone", 1, {0x30}, {{3, {}}}},
        // A length beyond the report: the rest of the message is not there.
        {"length beyond the payload", 1, {0x20, 0x05, 0xAA}, {}},
        {"one byte short of 0x100", 1, slot3_short, {}},
        {"length 4095 in a report", 1, concat({0x2F, 0xFF}, counting(16)), {}},
        {"event 2", 2, {0x20, 0x01, 0xAA}, {}},
        {"event 15", 15, {0x20, 0x01, 0xAA}, {}},
    };
    // Each case checks the count, slot and bytes of the delivered messages, that every delivery
    // went through the subscriber's executor, and that a message event sends no request.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        auto labels = std::make_shared<LabelExecutor>();
        BridgeEvents events;
        events.Subscriber<Bridge::MessageEvent>::subscribe(hub.bridge, executor(labels));
        hub.report(c.event, c.payload);
        EXPECT_EQ(events.messages.size(), c.messages.size());
        for (std::size_t i = 0; i < std::min(c.messages.size(), events.messages.size()); ++i) {
            EXPECT_EQ(events.messages[i].slot, c.messages[i].slot);
            EXPECT_EQ(events.messages[i].payload, c.messages[i].payload);
        }
        // One label per delivered message, so a delivery made outside the given executor would
        // show up here as a missing label.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(
                      c.messages.size(), "IFeature0003ArbPPBridge::MessageEvent::onMessageEvent"));
        EXPECT_TRUE(hub.device->frames().empty());
    }
}

// A connection-state event reaches subscribers whatever the hub does; a mask with any slot set
// also starts enabling the hub, while a zero or empty mask does not.
TEST(Feature0003ArbPPBridge, ConnectionStateWhileTheHubIsOff) {
    struct Case {
        const char* what;
        Bytes payload;
        unsigned long mask;
        bool enables;
    } cases[] = {
        {"no slot", {0x00, 0x00}, 0, false},
        {"slot 0", {0x00, 0x01}, 0x0001, true},
        {"one byte is the high byte", {0x12}, 0x1200, true},
        {"empty", {}, 0, false},
        {"bytes after the mask", {0x80, 0x00, 0xFF}, 0x8000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        auto labels = std::make_shared<LabelExecutor>();
        BridgeEvents events;
        events.Subscriber<Bridge::ConnectionStateChangedEvent>::subscribe(hub.bridge,
                                                                          executor(labels));
        // The subscribers do not wait for the hub.
        hub.device->script(FakeOutcome::hold());
        // One byte is taken as the high byte of the mask, so {0x12} is 0x1200; bytes after the
        // second are ignored.
        hub.report(0, c.payload);
        EXPECT_EQ(events.masks, std::vector<unsigned long>{c.mask});
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>{"IFeature0003ArbPPBridge::ConnectionStateChangedEvent::"
                                           "onConnectionStateChangedEvent"});
        // Enabling starts with a GetConnectionInfo request, whose reply is held so the event's
        // delivery is seen before enabling ends.
        const std::vector<Bytes> sent =
            c.enables ? std::vector<Bytes>{{0x10, 0xFF, kIndex, 0x01}} : std::vector<Bytes>{};
        EXPECT_EQ(hub.device->frames(), sent);
        if (c.enables) {
            // Releasing the held request with MTU 0 lets the enabling end as a failure within this
            // case.
            hub.device->release_held(connection(0, 0));
        }
    }
}

// Mask 0x0005 sets slots 0 and 2, so the walk announces those two with the MTU of 20 from the
// reply.
TEST(Feature0003ArbPPBridge, EnablingTheHubWalksTheConnectedSlots) {
    Hub hub;
    hub.device->script(connection(20, 0x0005));
    get_in_time(hub.bridge->EnableHub());
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    // The manager entry made for the first slot is found again for the second, so only one entry
    // exists.
    EXPECT_EQ(bus->calls(), (std::vector<Announcement>{slot_announcement(0, true, 20),
                                                       slot_announcement(2, true, 20)}));
    // One entry serves both slots.
    const auto entries = hub.manager->config_items();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].connection_type, 5);
    EXPECT_EQ(entries[0].product_id, kProductId);
    EXPECT_EQ(entries[0].packet_size, 20u);
    EXPECT_EQ(entries[0].transport_option, 0);
    EXPECT_TRUE(entries[0].header.empty());
    EXPECT_EQ(entries[0].vendor_id, 0);
    EXPECT_EQ(entries[0].device_index, 0u);
    // The bridge subscribes once to the bus it made, which is how it hears reenumeration requests.
    EXPECT_EQ(bus->subscriber_count(), 1u);

    // On: nothing is sent, nothing changes.
    hub.device->clear_requests();
    get_in_time(hub.bridge->EnableHub());
    EXPECT_TRUE(hub.device->frames().empty());
    EXPECT_EQ(bus->calls().size(), 2u);
}

// Two connection-state events both start enabling before either reply comes: each walks its own
// mask, but the bus gets one subscriber.
TEST(Feature0003ArbPPBridge, EnablingsInFlightTogetherEachWalkAndSubscribeOnce) {
    Hub hub;
    // Both replies are held, so the second event arrives while the first enabling is still in
    // flight.
    hub.device->script(FakeOutcome::hold());
    hub.device->script(FakeOutcome::hold());
    hub.report(0, {0x00, 0x01});
    hub.report(0, {0x00, 0x03});
    EXPECT_EQ(hub.device->held_count(), 2u);
    hub.device->release_held(connection(20, 0x0001));
    hub.device->release_held(connection(20, 0x0003));
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    // The first reply (mask 0x0001) walks slot 0; the second (mask 0x0003) walks slots 0 and 1.
    EXPECT_EQ(bus->calls(), (std::vector<Announcement>{
                                slot_announcement(0, true, 20),
                                slot_announcement(0, true, 20),
                                slot_announcement(1, true, 20),
                            }));
    EXPECT_EQ(bus->subscriber_count(), 1u);
    // On now: the next event walks without asking.
    hub.device->clear_requests();
    // Once on, a connection-state event walks with the stored information and sends no
    // GetConnectionInfo.
    hub.report(0, {0x00, 0x02});
    EXPECT_TRUE(hub.device->frames().empty());
}

// Each block checks one way EnableHub fails and that the hub stays off, so a later attempt asks
// the device again.
TEST(Feature0003ArbPPBridge, EnablingFailsAndLeavesTheHubOff) {
    {
        SCOPED_TRACE("MTU 0");
        Hub hub;
        hub.device->script(connection(0, 0x0001));
        try {
            get_in_time(hub.bridge->EnableHub());
            ADD_FAILURE() << "enabled";
        } catch (const std::runtime_error& e) {
            // The failure comes from the MTU of 0, although slot 0 is set in the mask: nothing is
            // walked and the bus gets no subscriber.
            EXPECT_STREQ(e.what(), "mtu is 0. No devices are connected so cannot enable hub.");
        }
        const auto bus = hub.device->bus();
        ASSERT_NE(bus, nullptr);
        EXPECT_TRUE(bus->calls().empty());
        EXPECT_EQ(bus->subscriber_count(), 0u);
        // Still off: the next connected slot tries again.
        hub.device->clear_requests();
        // The next connection-state event starts enabling again and, with MTU 20 and mask 0x0002,
        // walks slot 1.
        hub.device->script(connection(20, 0x0002));
        hub.report(0, {0x00, 0x02});
        EXPECT_EQ(hub.device->frames().size(), 1u);
        EXPECT_EQ(bus->calls(), std::vector<Announcement>{slot_announcement(1, true, 20)});
    }
    {
        SCOPED_TRACE("no device manager");
        Hub hub(false);
        // Without a device manager the call fails as ShuttingDown before any request is sent.
        EXPECT_EQ(failure_of(hub.bridge->EnableHub()).code, ErrorCode::ShuttingDown);
        EXPECT_TRUE(hub.device->frames().empty());
    }
    {
        SCOPED_TRACE("device gone");
        Hub hub;
        // Only this copy of the bridge remains; the test's references to the device are dropped,
        // and EnableHub then fails as DeviceRemoved.
        const auto bridge = hub.bridge;
        hub.bridge.reset();
        hub.device.reset();
        EXPECT_EQ(failure_of(bridge->EnableHub()).code, ErrorCode::DeviceRemoved);
    }
    {
        SCOPED_TRACE("request failed");
        Hub hub;
        hub.device->script(FakeOutcome::device_error(9, {0, 0}));
        // Device error 9 becomes ArbppBusy, and a second EnableHub with a good reply turns the hub
        // on and walks slot 0.
        EXPECT_EQ(failure_of(hub.bridge->EnableHub()).code, ErrorCode::ArbppBusy);
        hub.device->script(connection(20, 0x0001));
        get_in_time(hub.bridge->EnableHub());
        const auto bus = hub.device->bus();
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->calls().size(), 1u);
    }
}

// After enabling with MTU 20 and an empty mask, each event's mask is walked with that MTU, and no
// request is sent.
TEST(Feature0003ArbPPBridge, ConnectionStateWalksWithTheStoredMtuAndType) {
    struct Case {
        const char* what;
        Bytes mask;
        std::vector<int> bus_connected;
        std::vector<Announcement> announced;
    } cases[] = {
        {"slot 4 connected", {0x00, 0x10}, {}, {slot_announcement(4, true, 20)}},
        {"slot 4 gone while the bus holds it connected",
         {0x00, 0x00},
         {4},
         {slot_announcement(4, false, 20)}},
        {"nothing connected anywhere", {0x00, 0x00}, {}, {}},
        {"slots 15 and 3, in slot order",
         {0x80, 0x08},
         {},
         {slot_announcement(3, true, 20), slot_announcement(15, true, 20)}},
    };
    // A slot the bus holds as connected but the mask no longer has is announced as absent; a slot
    // absent on both sides is not announced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        // The empty mask at enabling means the walk made while enabling announces nothing, so only
        // the report's walk is seen.
        hub.enable(20, 0x0000);
        const auto bus = hub.device->bus();
        ASSERT_NE(bus, nullptr);
        // Marks slots on the fake bus as already connected before the report comes.
        for (const int slot : c.bus_connected) {
            bus->set_connected(slot, true);
        }
        hub.report(0, c.mask);
        EXPECT_EQ(bus->calls(), c.announced);
        EXPECT_TRUE(hub.device->frames().empty());
    }
    {
        // With sub-device type 2 no slot is announced and no manager entry is added, neither while
        // enabling nor on a full mask.
        SCOPED_TRACE("sub-device type 2");
        Hub hub;
        hub.enable(20, 0x0010, 2);
        hub.report(0, {0xFF, 0xFF});
        const auto bus = hub.device->bus();
        ASSERT_NE(bus, nullptr);
        EXPECT_TRUE(bus->calls().empty());
        EXPECT_TRUE(hub.manager->config_items().empty());
    }
}

// A slot is announced only after the manager has added its entry; an addition that fails announces
// nothing for its slot.
TEST(Feature0003ArbPPBridge, TheBusHearsOfASlotOnlyOnceItsEntryIsThere) {
    Hub hub;
    // Additions stay pending until the test finishes them, so the two slots of mask 0x0003 each
    // start their own addition.
    hub.manager->hold_additions(true);
    hub.device->script(connection(20, 0x0003));
    get_in_time(hub.bridge->EnableHub());
    EXPECT_EQ(hub.manager->additions(), 2);
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->calls().empty());
    // The first pending addition fails, and slot 0 is not announced.
    hub.manager->finish_held(ErrorCode::Failure);
    EXPECT_TRUE(bus->calls().empty());
    // The second addition succeeds, and only slot 1 is announced.
    hub.manager->finish_held();
    EXPECT_EQ(bus->calls(), std::vector<Announcement>{slot_announcement(1, true, 20)});

    // The entry now there serves the next walk.
    bus->clear();
    hub.report(0, {0x00, 0x02});
    // The entry that now exists is reused for slot 1, so the count of additions stays at two.
    EXPECT_EQ(hub.manager->additions(), 2);
    EXPECT_EQ(bus->calls(), std::vector<Announcement>{slot_announcement(1, true, 20)});
}

// An entry serves only if connection type, product id, packet size and transport option all match;
// each of the four entries added first differs in exactly one of these.
TEST(Feature0003ArbPPBridge, OnlyAnEntryForTheWholeLinkServes) {
    const auto entry = [](int type, int product, std::uint32_t packet, std::uint8_t option) {
        ArbalestDeviceEntry e;
        e.connection_type = type;
        e.product_id = static_cast<std::uint16_t>(product);
        e.packet_size = packet;
        e.transport_option = option;
        return e;
    };
    Hub hub;
    // None of these four serves, so enabling adds a fifth entry with type 5, kProductId, packet
    // size 20 and option 0.
    for (const auto& other : {entry(5, kProductId, 64, 0), entry(5, 0x9999, 20, 0),
                              entry(0, kProductId, 20, 0), entry(5, kProductId, 20, 1)}) {
        get_in_time(hub.manager->add_arbalest_device(other));
    }
    hub.device->script(connection(20, 0x0001));
    get_in_time(hub.bridge->EnableHub());
    EXPECT_EQ(hub.manager->additions(), 5);
    hub.report(0, {0x00, 0x01});
    // The report's walk finds the fifth entry, so nothing more is added, and the bus gets one
    // announcement of slot 0 from enabling and one from the report.
    EXPECT_EQ(hub.manager->additions(), 5);
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->calls().size(), 2u);
}

// A bus request to enumerate again fetches the connection information and walks it, but the hub
// keeps the MTU it was enabled with.
TEST(Feature0003ArbPPBridge, ReenumerationWalksWithFreshInformationWithoutKeepingIt) {
    Hub hub;
    hub.enable(20, 0x0001);
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    hub.device->script(connection(30, 0x0002));
    // MTU 30 needs a new entry, since packet size must match, so the manager now holds two
    // entries.
    bus->reenumerate();
    EXPECT_EQ(hub.device->frames(), (std::vector<Bytes>{{0x10, 0xFF, kIndex, 0x01}}));
    EXPECT_EQ(bus->calls(), std::vector<Announcement>{slot_announcement(1, true, 30)});
    EXPECT_EQ(hub.manager->config_items().size(), 2u);

    // A failed request walks nothing.
    bus->clear();
    hub.device->script(FakeOutcome::device_error(9, {0, 0}));
    // The failed fetch ends the reenumeration with no walk.
    bus->reenumerate();
    EXPECT_TRUE(bus->calls().empty());

    // The hub keeps the MTU it was enabled with.
    hub.device->clear_requests();
    // 21 bytes still exceed the stored MTU of 20, not the 30 the reenumeration saw.
    EXPECT_EQ(failure_of(hub.bridge->SendFragment({1, counting(21)})).code,
              ErrorCode::ArbppInvalidSize);
    hub.report(0, {0x00, 0x02});
    EXPECT_EQ(bus->calls(), std::vector<Announcement>{slot_announcement(1, true, 20)});
    EXPECT_TRUE(hub.device->frames().empty());
}

// Dropping the bridge and the device ends the bridge's bus subscription.
TEST(Feature0003ArbPPBridge, AGoneBridgeHearsNoMoreReenumeration) {
    Hub hub;
    hub.enable(20, 0x0001);
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_EQ(bus->subscriber_count(), 1u);
    hub.bridge.reset();
    hub.device.reset();
    EXPECT_EQ(bus->subscriber_count(), 0u);
    // A reenumeration request after that reaches no bridge.
    bus->reenumerate();
}

} // namespace
} // namespace ffbtest::features
