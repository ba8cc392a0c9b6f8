// Arbalest Bluetooth host information (0x0305), low-latency wireless pairing
// (0x0309), Bluetooth gaming mode (0x030A) and do-not-disturb (0x0631): their
// frames, replies zero-filled or refused as too short, length-byte strings
// kept within their reply, and their events.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "features/arbalest/interfaces/IFeature0305BtHostInfo.hpp"
#include "features/arbalest/interfaces/IFeature0309SwiftlanePairing.hpp"
#include "features/arbalest/interfaces/IFeature030ABTGamingMode.hpp"
#include "features/arbalest/interfaces/IFeature0631OndraDoNotDisturb.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Hosts = IIFeature0305BtHostInfo;
using Pairing = IIFeature0309SwiftlanePairing;
using std::string_literals::operator""s;

// One index serves every feature here, since each test builds its own device.
constexpr std::uint8_t kIndex = 0x0A;

// Dispatches one event to `feature` with a subscriber of `Events` on a label
// recording executor; returns what the subscriber saw and the labels.
template <class Events, class Interface>
std::pair<std::vector<std::string>, std::vector<std::string>>
deliver(const std::shared_ptr<Interface>& feature, unsigned event, const Bytes& payload) {
    // A fresh subscriber and label executor per call, so the returned calls and labels reflect
    // only this one event.
    auto labels = std::make_shared<LabelExecutor>();
    Events events;
    events.subscribe(feature, executor(labels));
    std::dynamic_pointer_cast<Feature>(feature)->dispatch_report(event, payload);
    return {events.calls, labels->labels()};
}

// ---- 0x0305 ----

struct HostsFixture {
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0305BtHostInfo> hosts =
        make_arbalest<IFeature0305BtHostInfo>(device, 0x0305, kIndex);
};

TEST(ArbalestBtHostInfo, RequestFrames) {
    HostsFixture f;
    ASSERT_TRUE(f.hosts);
    // The three calls use function bytes 0x01, 0x11 and 0x21, and the host index is sent as given,
    // 0xFE included.
    expect_frames(f.device, {
                                {"getConnectedDeviceNum",
                                 [&] { f.hosts->getConnectedDeviceNum().ignore(); },
                                 {0x10, 0xFF, kIndex, 0x01}},
                                {"getConnectedDeviceAddress(1)",
                                 [&] { f.hosts->getConnectedDeviceAddress(1).ignore(); },
                                 {0x10, 0xFF, kIndex, 0x11, 0x01}},
                                {"getConnectedDeviceName(0xFE)",
                                 [&] { f.hosts->getConnectedDeviceName(0xFE).ignore(); },
                                 {0x10, 0xFF, kIndex, 0x21, 0xFE}},
                            });
}

TEST(ArbalestBtHostInfo, DecodesCountsAddressesAndNames) {
    struct CountCase {
        Bytes reply;
        std::uint8_t count;
    } counts[] = {{{0x02, 0x00}, 2}, {{0x02}, 0}, {{}, 0}};
    for (const auto& c : counts) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        HostsFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.hosts->getConnectedDeviceNum()).count, c.count);
    }
    using Address = std::array<std::uint8_t, 6>;
    struct AddressCase {
        Bytes reply;
        Address address;
    } addresses[] = {
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
        {{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, {}},
        {{}, {}},
    };
    for (const auto& c : addresses) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        HostsFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.hosts->getConnectedDeviceAddress(0)).address, c.address);
    }
    struct NameCase {
        Bytes reply;
        std::uint8_t byte0;
        std::string name;
    } names[] = {
        {{0x00, 0x03, 'A', 'B', 'C', 'D'}, 0, "ABC"},
        {{0x01, 0x05, 'A', 'B'}, 1, "AB\0\0\0"s},
        {{0x07}, 7, ""},
        {{}, 0, ""},
        {{0x02, 0xFF, 'A'}, 2, "A" + std::string(254, '\0')},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        HostsFixture f;
        f.device->script(exact_reply(c.reply));
        const auto r = get_in_time(f.hosts->getConnectedDeviceName(0));
        EXPECT_EQ(r.byte0, c.byte0);
        EXPECT_EQ(r.name, c.name);
    }
}

class HostEvents : public Subscriber<Hosts::BtHostConnectionEvent> {
public:
    void onBtHostConnection(std::uint32_t value) override {
        calls.push_back(std::to_string(value));
    }
    std::vector<std::string> calls;
};

TEST(ArbalestBtHostInfo, HostConnectionsReachSubscribers) {
    const std::string label = "Feature0305BtHostInfo::BtHostConnectionEvent::onBtHostConnection";
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"one byte", 0, {0x03}, {"3"}},
        {"bytes behind byte 0", 0, {0xFF, 0x01}, {"255"}},
        {"empty", 0, {}, {"0"}},
        {"event 1", 1, {0x03}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostsFixture f;
        const auto [calls, labels] = deliver<HostEvents>(f.hosts, c.event, c.payload);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(labels, std::vector<std::string>(c.calls.size(), label));
    }
}

TEST(ArbalestBtHostInfo, RequestFailuresPassThrough) {
    HostsFixture f;
    expect_async_failures(
        f.device, {
                      {"getConnectedDeviceNum", failing<Hosts::ConnectedDeviceNum>([&] {
                           return f.hosts->getConnectedDeviceNum();
                       })},
                      {"getConnectedDeviceAddress", failing<Hosts::ConnectedDeviceAddress>([&] {
                           return f.hosts->getConnectedDeviceAddress(0);
                       })},
                      {"getConnectedDeviceName", failing<Hosts::ConnectedDeviceName>([&] {
                           return f.hosts->getConnectedDeviceName(0);
                       })},
                  });
}

// ---- 0x0309 ----

struct PairingFixture {
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0309SwiftlanePairing> pairing =
        make_arbalest<IFeature0309SwiftlanePairing>(device, 0x0309, kIndex);
};

TEST(ArbalestSwiftlanePairing, RequestFrames) {
    PairingFixture f;
    ASSERT_TRUE(f.pairing);
    expect_frames(
        f.device,
        {
            {"startPairing",
             [&] { f.pairing->startPairing().ignore(); },
             {0x10, 0xFF, kIndex, 0x01}},
            {"stopPairing", [&] { f.pairing->stopPairing().ignore(); }, {0x10, 0xFF, kIndex, 0x11}},
            {"getConnectionStatus",
             [&] { f.pairing->getConnectionStatus().ignore(); },
             {0x10, 0xFF, kIndex, 0x21}},
            {"getLastConnectedDeviceSerialNum",
             [&] { f.pairing->getLastConnectedDeviceSerialNum().ignore(); },
             {0x10, 0xFF, kIndex, 0x31}},
        });
}

TEST(ArbalestSwiftlanePairing, DecodesStatusAndSerialNumbers) {
    struct StatusCase {
        Bytes reply;
        std::uint32_t status;
    } statuses[] = {{{0x00}, 0}, {{0x01}, 1}, {{0x02}, 2}, {{0xFF}, 2}, {{0x01, 0x07}, 1}};
    for (const auto& c : statuses) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        PairingFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(static_cast<std::uint32_t>(get_in_time(f.pairing->getConnectionStatus())),
                  c.status);
    }
    PairingFixture empty;
    // An empty status reply fails as too short instead of reading as zero.
    empty.device->script(exact_reply({}));
    EXPECT_EQ(failure_of(empty.pairing->getConnectionStatus()).code,
              ErrorCode::CommandResponseTooShort);

    struct SerialCase {
        const char* what;
        FakeOutcome reply;
        std::string serial;
        bool too_short = false;
    } serials[] = {
        {"length 0", exact_reply({0x00}), ""},
        {"ABC", exact_reply({0x03, 'A', 'B', 'C'}), "ABC"},
        {"a byte behind", exact_reply({0x03, 'A', 'B', 'C', 'D'}), "ABC"},
        {"a zero byte inside", exact_reply({0x02, 'A', 0x00}), "A\0"s},
        {"length beyond the reply", exact_reply({0x05, 'A', 'B'}), "", true},
        {"empty", exact_reply({}), "", true},
        {"length 15 fills a long report", FakeOutcome::payload({0x0F, 'S'}),
         "S" + std::string(14, '\0')},
        {"length 16 in a long report", FakeOutcome::payload({0x10, 'S'}), "", true},
        {"length 255 in a long report", FakeOutcome::payload({0xFF, 'S'}), "", true},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(c.what);
        PairingFixture f;
        f.device->script(c.reply);
        auto result = f.pairing->getLastConnectedDeviceSerialNum();
        if (c.too_short) {
            const auto status = failure_of(std::move(result));
            EXPECT_EQ(status.code, ErrorCode::CommandResponseTooShort);
        } else {
            EXPECT_EQ(get_in_time(result), c.serial);
        }
    }
    // start and stop ignore the reply's content; two replies are scripted because two requests are
    // sent.
    for (const auto& reply : {exact_reply({}), exact_reply({1, 2, 3})}) {
        PairingFixture f;
        f.device->script(reply);
        f.device->script(reply);
        EXPECT_NO_THROW(get_in_time(f.pairing->startPairing()));
        EXPECT_NO_THROW(get_in_time(f.pairing->stopPairing()));
    }
}

class PairingEvents : public Subscriber<Pairing::Event> {
public:
    void onHaltEvent(std::uint32_t value) override {
        calls.push_back("halt " + std::to_string(value));
    }
    void onConnectionStatusEvent(std::uint32_t value) override {
        calls.push_back("status " + std::to_string(value));
    }
    std::vector<std::string> calls;
};

TEST(ArbalestSwiftlanePairing, HaltsAndStatusChangesReachSubscribers) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
        std::vector<std::string> labels;
    } cases[] = {
        {"status 7, not folded",
         1,
         {0x07},
         {"status 7"},
         {"Feature0309SwiftlanePairing::Event::onConnectionStatusEvent"}},
        {"halt 0",
         0,
         {0x00, 0x09},
         {"halt 0"},
         {"Feature0309SwiftlanePairing::Event::onHaltEvent"}},
        {"event 2", 2, {0x01}, {}, {}},
        {"event 2, empty", 2, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PairingFixture f;
        const auto [calls, labels] = deliver<PairingEvents>(f.pairing, c.event, c.payload);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(labels, c.labels);
    }
    // For events 0 and 1 an empty payload throws out of dispatch_report as too short and reaches
    // no subscriber, while event 2 ignores it quietly.
    for (unsigned event : {0u, 1u}) {
        SCOPED_TRACE(event);
        PairingFixture f;
        PairingEvents events;
        events.subscribe(f.pairing, immediate_executor());
        EXPECT_THROW(std::dynamic_pointer_cast<Feature>(f.pairing)->dispatch_report(event, {}),
                     PortixExceptionCommandResponseTooShort);
        EXPECT_TRUE(events.calls.empty());
    }
}

TEST(ArbalestSwiftlanePairing, RequestFailuresPassThrough) {
    PairingFixture f;
    expect_async_failures(
        f.device,
        {
            {"startPairing", failing<void>([&] { return f.pairing->startPairing(); })},
            {"stopPairing", failing<void>([&] { return f.pairing->stopPairing(); })},
            {"getConnectionStatus",
             failing<Pairing::ConnectionStatus>([&] { return f.pairing->getConnectionStatus(); })},
            {"getLastConnectedDeviceSerialNum",
             failing<std::string>([&] { return f.pairing->getLastConnectedDeviceSerialNum(); })},
        });
}

// ---- 0x030A and 0x0631: one switch each ----

class GamingEvents : public Subscriber<IIFeature030ABTGamingMode::Report> {
public:
    void onGamingModeStateChanged(bool on) override { calls.push_back(on ? "on" : "off"); }
    std::vector<std::string> calls;
};

class QuietEvents : public Subscriber<IIFeature0631OndraDoNotDisturb::Report> {
public:
    void onDoNotDisturbChanged(bool on) override { calls.push_back(on ? "on" : "off"); }
    std::vector<std::string> calls;
};

// The two classes through one table: get, set and their events.
struct Switch {
    const char* name;
    int id;
    std::function<future<bool>(const std::shared_ptr<IFeature>&)> get;
    std::function<future<void>(const std::shared_ptr<IFeature>&, bool)> set;
    std::function<std::pair<std::vector<std::string>, std::vector<std::string>>(
        const std::shared_ptr<IFeature>&, unsigned, const Bytes&)>
        deliver;
    const char* event_label;
};

std::vector<Switch> switches() {
    return {
        {"gaming mode", 0x030A,
         [](const std::shared_ptr<IFeature>& f) {
             return std::dynamic_pointer_cast<IFeature030ABTGamingMode>(f)->getGamingMode();
         },
         [](const std::shared_ptr<IFeature>& f, bool on) {
             return std::dynamic_pointer_cast<IFeature030ABTGamingMode>(f)->setGamingMode(on);
         },
         [](const std::shared_ptr<IFeature>& f, unsigned event, const Bytes& payload) {
             return deliver<GamingEvents>(std::dynamic_pointer_cast<IFeature030ABTGamingMode>(f),
                                          event, payload);
         },
         "Feature030ABTGamingMode::Report::onGamingModeStateChanged"},
        {"do-not-disturb", 0x0631,
         [](const std::shared_ptr<IFeature>& f) {
             return std::dynamic_pointer_cast<IFeature0631OndraDoNotDisturb>(f)
                 ->GetDoNotDisturbState();
         },
         [](const std::shared_ptr<IFeature>& f, bool on) {
             return std::dynamic_pointer_cast<IFeature0631OndraDoNotDisturb>(f)
                 ->SetDoNotDisturbState(on);
         },
         [](const std::shared_ptr<IFeature>& f, unsigned event, const Bytes& payload) {
             return deliver<QuietEvents>(
                 std::dynamic_pointer_cast<IFeature0631OndraDoNotDisturb>(f), event, payload);
         },
         "Feature0631OndraDoNotDisturb::Report::onDoNotDisturbChanged"},
    };
}

TEST(ArbalestSwitches, RequestFrames) {
    for (const auto& s : switches()) {
        SCOPED_TRACE(s.name);
        auto device = make_arbalest_device();
        // make_feature builds the feature from its id, so the table needs no per-feature factory.
        auto feature = device->make_feature(s.id, kIndex, Feature::kProtocolArbalest);
        ASSERT_TRUE(feature);
        // Both features use the same frames: get is 0x01, set is 0x11 followed by 1 or 0.
        expect_frames(device,
                      {
                          {"get", [&] { s.get(feature).ignore(); }, {0x10, 0xFF, kIndex, 0x01}},
                          {"set true",
                           [&] { s.set(feature, true).ignore(); },
                           {0x10, 0xFF, kIndex, 0x11, 0x01}},
                          {"set false",
                           [&] { s.set(feature, false).ignore(); },
                           {0x10, 0xFF, kIndex, 0x11, 0x00}},
                      });
    }
}

TEST(ArbalestSwitches, DecodesBitZero) {
    struct Case {
        Bytes reply;
        bool on;
    } cases[] = {{{0x01}, true}, {{0xFE}, false}, {{0x03, 0x00}, true}, {{0x00, 0x01}, false}};
    for (const auto& s : switches()) {
        SCOPED_TRACE(s.name);
        auto device = make_arbalest_device();
        auto feature = device->make_feature(s.id, kIndex, Feature::kProtocolArbalest);
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::PrintToString(c.reply));
            device->script(exact_reply(c.reply));
            EXPECT_EQ(get_in_time(s.get(feature)), c.on);
        }
        // An empty reply fails get as too short but still completes set.
        device->script(exact_reply({}));
        EXPECT_EQ(failure_of(s.get(feature)).code, ErrorCode::CommandResponseTooShort);
        device->script(exact_reply({}));
        EXPECT_NO_THROW(get_in_time(s.set(feature, true)));
        expect_async_failures(device,
                              {
                                  {"get", failing<bool>([&] { return s.get(feature); })},
                                  {"set", failing<void>([&] { return s.set(feature, false); })},
                              });
    }
}

TEST(ArbalestSwitches, ChangesReachSubscribers) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"on", 0, {0x01}, {"on"}},
        {"bit 0 clear", 0, {0x02}, {"off"}},
        {"empty", 0, {}, {}},
        {"event 1", 1, {0x01}, {}},
    };
    for (const auto& s : switches()) {
        SCOPED_TRACE(s.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            // A fresh device and feature per case, so each delivery is checked on its own.
            auto device = make_arbalest_device();
            auto feature = device->make_feature(s.id, kIndex, Feature::kProtocolArbalest);
            const auto [calls, labels] = s.deliver(feature, c.event, c.payload);
            EXPECT_EQ(calls, c.calls);
            EXPECT_EQ(labels, std::vector<std::string>(c.calls.size(), s.event_label));
        }
    }
}

} // namespace
} // namespace ffbtest::features
