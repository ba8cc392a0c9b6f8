// Sub-devices (0x0009): the three requests and their replies, the sub-device
// reports as events and, once enabled, as announcements on the device's
// accessory bus, and the bus's requests to enumerate again.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/device_info/interfaces/IFeature0009Subdevices.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/AccessoryHubFakes.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Subdevices = IIFeature0009Subdevices;

// The feature index used for both the feature and every expected request frame.
constexpr std::uint8_t kIndex = 0x06;
// Every expected accessory announcement carries this product id.
constexpr int kProductId = 0x1234;

// Bundles a fake hub device, its entry manager and the 0x0009 feature made on it. Members are
// initialized in declaration order, so device exists before feature is made from it.
struct Hub {
    std::shared_ptr<FakeHubDevice> device = FakeHubDevice::create(Feature::kProtocolVxp20);
    std::shared_ptr<FakeEntryManager> manager = std::make_shared<FakeEntryManager>();
    std::shared_ptr<IFeature0009Subdevices> feature =
        device->make<IFeature0009Subdevices>(0x0009, kIndex);

    // Passing false leaves the device without a manager, which the enabling test uses to make
    // EnableSubdevices fail.
    explicit Hub(bool with_manager = true) {
        if (with_manager) {
            device->set_manager(manager);
        }
    }
    // Enabled, with the enumeration request answered.
    void enable() {
        // Enabling sends the enumeration request (function 2), so an empty reply is scripted
        // before waiting on it.
        device->script(exact_reply({}));
        get_in_time(feature->EnableSubdevices());
        const auto bus = device->bus();
        ASSERT_NE(bus, nullptr) << "enabling the sub-devices made no accessory bus";
        // Clearing the bus calls and the recorded requests lets a test see only what happens after
        // enabling.
        bus->clear();
        device->clear_requests();
    }
    void report(unsigned event, const Bytes& payload) {
        // dispatch_report belongs to the Feature base, so the interface pointer is cast to feed a
        // report as if it came from the device.
        std::dynamic_pointer_cast<Feature>(feature)->dispatch_report(event, payload);
    }
};

// Formats a subdevice number and its flags, each as 0 or 1 in the order flag4, flag5, flag6,
// present, so "7 0101" means flag5 and present are set.
std::string text_of(int subdevice, Subdevices::SubdeviceFlags f) {
    return std::to_string(subdevice) + " " + std::to_string(f.flag4) + std::to_string(f.flag5) +
           std::to_string(f.flag6) + std::to_string(f.present);
}

class SubdeviceEvents : public Subscriber<Subdevices::Event> {
public:
    void SubDeviceChanged(int subdevice, Subdevices::SubdeviceFlags flags) override {
        calls.push_back(text_of(subdevice, flags));
    }
    std::vector<std::string> calls;
};

// The interface type maps to id 0x0009 under the Vxp20 protocol, and Hub's make succeeds.
TEST(Feature0009Subdevices, RegisteredForTheVxpFamily) {
    EXPECT_EQ(Feature::feature_id_for_type(Feature::kProtocolVxp20, typeid(IFeature0009Subdevices)),
              0x0009u);
    EXPECT_TRUE(Hub().feature);
}

// GetSubdeviceInfo sends the subdevice number as a single byte, 7 or 255. The synchronous and
// asynchronous enumerations and EnableSubdevices all send the same bare function 2 frame.
TEST(Feature0009Subdevices, RequestFrames) {
    Hub hub;
    ASSERT_TRUE(hub.feature);
    expect_frames(
        hub.device,
        {
            {"GetSubdevicesInfo", [&] { hub.feature->GetSubdevicesInfo(nullptr, nullptr); },
             request_frame(kIndex, 0)},
            {"GetSubdeviceInfo 7", [&] { hub.feature->GetSubdeviceInfo(7, nullptr, nullptr); },
             request_frame(kIndex, 1, {0x07})},
            {"GetSubdeviceInfo 255", [&] { hub.feature->GetSubdeviceInfo(255, nullptr, nullptr); },
             request_frame(kIndex, 1, {0xFF})},
            {"EnumerateSubdevicesSync", [&] { hub.feature->EnumerateSubdevicesSync(); },
             request_frame(kIndex, 2)},
            {"EnumerateSubdevices", [&] { hub.feature->EnumerateSubdevices().ignore(); },
             request_frame(kIndex, 2)},
            {"EnableSubdevices enumerates", [&] { hub.feature->EnableSubdevices().ignore(); },
             request_frame(kIndex, 2)},
        });
}

// Byte 0 of the reply is the info value. Bit 6 of byte 1 is flag6 and bit 7 is flag7, so 0xC0 sets
// both, 0x40 only flag6, 0x80 only flag7, and 0x3F neither.
TEST(Feature0009Subdevices, DecodesTheGlobalInformation) {
    struct Case {
        FakeOutcome reply;
        bool ok;
        ErrorCode error;
        std::uint8_t info;
        bool flag6, flag7;
    } cases[] = {
        {FakeOutcome::payload({0x02, 0xC0}), true, ErrorCode::Success, 2, true, true},
        {FakeOutcome::payload({0x05, 0x40}), true, ErrorCode::Success, 5, true, false},
        {FakeOutcome::payload({0x00, 0x80}), true, ErrorCode::Success, 0, false, true},
        {FakeOutcome::payload({0xFF, 0x3F}), true, ErrorCode::Success, 0xFF, false, false},
        // A reply frame too short to carry both bytes: outputs untouched.
        {exact_reply({0x02}), false, ErrorCode::CommandResponseTooShort, 0xEE, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply.bytes()));
        Hub hub;
        hub.device->script(c.reply);
        // The outputs start at 0xEE and true/true, so any decoded false shows, and the short-reply
        // case can prove nothing was written.
        std::uint8_t info = 0xEE;
        Subdevices::SubdevicesInfoFlags flags{true, true};
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(hub.feature->GetSubdevicesInfo(&info, &flags), c.ok);
        EXPECT_EQ(last_error_status().code, c.error);
        EXPECT_EQ(info, c.info);
        EXPECT_EQ(flags.flag6, c.flag6);
        EXPECT_EQ(flags.flag7, c.flag7);
    }
}

// Byte 0 holds the flags in bits 4 to 7, in the order flag4, flag5, flag6, present. So 0xA0 (1010
// 0000) gives "0101", 0x5F gives "1010", and the low bits of 0x0F are ignored. Byte 1 is the info
// value, and a third byte is ignored.
TEST(Feature0009Subdevices, DecodesOneSubdevicesInformation) {
    struct Case {
        FakeOutcome reply;
        bool ok;
        ErrorCode error;
        const char* flags;
        std::uint8_t info;
    } cases[] = {
        {FakeOutcome::payload({0xA0, 0x09}), true, ErrorCode::Success, "7 0101", 9},
        {FakeOutcome::payload({0x5F, 0x01}), true, ErrorCode::Success, "7 1010", 1},
        {FakeOutcome::payload({0x80, 0x14, 0xFF}), true, ErrorCode::Success, "7 0001", 20},
        {FakeOutcome::payload({0x0F, 0x00}), true, ErrorCode::Success, "7 0000", 0},
        {exact_reply({0xA0}), false, ErrorCode::CommandResponseTooShort, "7 1111", 0xEE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.reply.bytes()));
        Hub hub;
        hub.device->script(c.reply);
        Subdevices::SubdeviceFlags flags{true, true, true, true};
        std::uint8_t info = 0xEE;
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(hub.feature->GetSubdeviceInfo(7, &flags, &info), c.ok);
        EXPECT_EQ(last_error_status().code, c.error);
        EXPECT_EQ(text_of(7, flags), c.flags);
        EXPECT_EQ(info, c.info);
    }
    Hub hub;
    hub.device->script(FakeOutcome::payload({0xA0, 0x09}));
    // Both outputs may be null; the request still succeeds.
    EXPECT_TRUE(hub.feature->GetSubdeviceInfo(7, nullptr, nullptr));
}

TEST(Feature0009Subdevices, RequestFailuresPassThrough) {
    Hub hub;
    expect_request_failures(
        hub.device, kIndex,
        {
            {"GetSubdevicesInfo", 0,
             [&] { return hub.feature->GetSubdevicesInfo(nullptr, nullptr); }},
            {"GetSubdeviceInfo", 1,
             [&] { return hub.feature->GetSubdeviceInfo(1, nullptr, nullptr); }},
            {"EnumerateSubdevicesSync", 2, [&] { return hub.feature->EnumerateSubdevicesSync(); }},
        });
    // The asynchronous enumeration maps device error 5 to Vxp20NotAllowed and passes a transport
    // failure such as NoResponse through unchanged.
    hub.device->script(FakeOutcome::device_error(5));
    EXPECT_EQ(failure_of(hub.feature->EnumerateSubdevices()).code, ErrorCode::Vxp20NotAllowed);
    hub.device->script(FakeOutcome::failure(ErrorCode::NoResponse));
    EXPECT_EQ(failure_of(hub.feature->EnumerateSubdevices()).code, ErrorCode::NoResponse);
}

// An event 0 report gives the number in byte 0 and the flags in byte 1, laid out as for
// GetSubdeviceInfo. While enabled, it is also announced with the name "Accessory #<number>" in
// decimal and byte 2, or 0 when the report has only two bytes. For example, 0x70 gives "1110" with
// present clear.
TEST(Feature0009Subdevices, ReportsRaiseEventsAndAnnounceAccessoriesOnceEnabled) {
    struct Case {
        const char* what;
        bool enabled;
        unsigned event;
        Bytes payload;
        std::vector<std::string> events;
        std::vector<Announcement> announced;
    } cases[] = {
        {"present, byte 2 handed on",
         true,
         0,
         {0x03, 0x80, 0x05},
         {"3 0001"},
         {{3, true, true, kProductId, "Accessory #3", 5, 0}}},
        {"absent, a two-byte report has no byte 2",
         true,
         0,
         {0x0C, 0x70},
         {"12 1110"},
         {{12, false, false, kProductId, "Accessory #12", 0, 0}}},
        {"number in decimal without leading zeros",
         true,
         0,
         {0xC8, 0x8F, 0x14},
         {"200 0001"},
         {{200, true, true, kProductId, "Accessory #200", 20, 0}}},
        {"number 0",
         true,
         0,
         {0x00, 0x80, 0x14},
         {"0 0001"},
         {{0, true, true, kProductId, "Accessory #0", 20, 0}}},
        {"number 255",
         true,
         0,
         {0xFF, 0x80, 0x14},
         {"255 0001"},
         {{255, true, true, kProductId, "Accessory #255", 20, 0}}},
        {"number 1",
         true,
         0,
         {0x01, 0x80, 0x14},
         {"1 0001"},
         {{1, true, true, kProductId, "Accessory #1", 20, 0}}},
        {"number 254",
         true,
         0,
         {0xFE, 0x00},
         {"254 0000"},
         {{254, false, false, kProductId, "Accessory #254", 0, 0}}},
        {"not enabled", false, 0, {0x03, 0x80, 0x05}, {"3 0001"}, {}},
        {"event 1", true, 1, {0x03, 0x80, 0x05}, {}, {}},
        {"one byte", true, 0, {0x03}, {}, {}},
        {"empty", true, 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Hub hub;
        // Every case enables first so the bus exists for the later assertion; the not-enabled case
        // then disables.
        hub.enable();
        if (!c.enabled) {
            hub.feature->DisableSubdevices();
        }
        auto labels = std::make_shared<LabelExecutor>();
        SubdeviceEvents events;
        events.subscribe(hub.feature, executor(labels));
        hub.report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.events);
        // Each raised event runs exactly one labelled callback.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.events.size(),
                                           "Feature0009Subdevices::Event::SubDeviceChanged"));
        const auto bus = hub.device->bus();
        ASSERT_NE(bus, nullptr);
        EXPECT_EQ(bus->calls(), c.announced);
    }
}

// Enabling fails with ShuttingDown and sends nothing when the device has no manager. It fails with
// DeviceRemoved once the device is gone, and with the enumeration's own error when that request
// fails.
TEST(Feature0009Subdevices, EnablingNeedsADeviceThatCanBeABus) {
    {
        SCOPED_TRACE("no device manager");
        Hub hub(false);
        EXPECT_EQ(failure_of(hub.feature->EnableSubdevices()).code, ErrorCode::ShuttingDown);
        EXPECT_TRUE(hub.device->frames().empty());
    }
    {
        SCOPED_TRACE("device gone");
        Hub hub;
        // A copy of the feature is kept while Hub drops both of its references, so the feature
        // outlives its device.
        const auto feature = hub.feature;
        hub.feature.reset();
        hub.device.reset();
        EXPECT_EQ(failure_of(feature->EnableSubdevices()).code, ErrorCode::DeviceRemoved);
    }
    {
        SCOPED_TRACE("the enumeration fails");
        Hub hub;
        hub.device->script(FakeOutcome::device_error(5));
        EXPECT_EQ(failure_of(hub.feature->EnableSubdevices()).code, ErrorCode::Vxp20NotAllowed);
    }
}

TEST(Feature0009Subdevices, DisablingDropsTheBusRole) {
    Hub hub;
    hub.enable();
    hub.feature->DisableSubdevices();
    // Disabling removes the bus role exactly once.
    EXPECT_EQ(hub.device->remove_calls(), 1);
    hub.report(0, {0x03, 0x80, 0x05});
    const auto bus = hub.device->bus();
    ASSERT_NE(bus, nullptr);
    EXPECT_TRUE(bus->calls().empty());
    // Enabled again, reports reach the bus again.
    hub.enable();
    hub.report(0, {0x03, 0x80, 0x05});
    // The bus captured after disabling is the one the report reaches once the feature is enabled
    // again.
    EXPECT_EQ(bus->calls().size(), 1u);
}

TEST(Feature0009Subdevices, EachReenumerationRequestAsksOnce) {
    Hub hub;
    hub.enable();
    hub.enable(); // a second subscription to the same bus adds nothing
    const auto bus = hub.device->bus();
    // Enabling twice leaves one subscriber on the bus.
    EXPECT_EQ(bus->subscriber_count(), 1u);
    for (int round = 1; round <= 2; ++round) {
        // Unanswered: nothing waits for the reply.
        hub.device->script(FakeOutcome::hold());
        bus->reenumerate();
        // Each reenumerate sends one more function 2 frame without waiting for the held reply, so
        // round r has r frames.
        EXPECT_EQ(hub.device->frames(), std::vector<Bytes>(round, request_frame(kIndex, 2)));
    }
    // The two held requests are then answered, one with an error and one with an empty reply; the
    // test expects nothing to be waiting on either.
    hub.device->release_held(FakeOutcome::device_error(5));
    hub.device->release_held(exact_reply({}));

    // Once the feature is gone the bus has no one to ask.
    hub.feature.reset();
    hub.device.reset();
    // Destroying the feature and device unsubscribes the feature from the bus.
    EXPECT_EQ(bus->subscriber_count(), 0u);
    bus->reenumerate();
}

} // namespace
} // namespace ffbtest::features
