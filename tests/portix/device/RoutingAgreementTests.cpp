// The fake device the feature tests run on routes input reports as the real
// device does: the same reports, on the same channels, reach the same hooks
// of the same features with the same report types.

#include "tests/portix/device/DeviceHarness.hpp"

#include "tests/sim/FakeDevice.hpp"

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ffbtest::device {
namespace {

using portix::DeviceInterface;
using portix::IIDevice;

// The probe registers under both protocol kinds. kProbeIndex is the index it must hold on the
// device and on the fake alike.
constexpr int kVxp = portix::Feature::kProtocolVxp20;
constexpr int kVlp = portix::Feature::kProtocolVlp;
constexpr std::uint16_t kProbeId = 0x7E5A;
constexpr std::uint16_t kVlpFillerId = 0x7E5B;
constexpr std::uint8_t kProbeIndex = 3;

// Empty interface whose typeid is the key the creator registers under, so each probe can be
// created through the feature registry.
class IRoutingProbe {
public:
    virtual ~IRoutingProbe() = default;
};

// Notes every call of its report hooks, with the event or function, the
// software id and the first payload byte.
class RoutingProbe : public portix::Feature,
                     public portix::FeatureCreator<RoutingProbe>,
                     public IRoutingProbe {
public:
    using Feature::Feature;

    void onFeatureReport(unsigned event, const std::vector<portix::Byte>& payload) override {
        note("report", event, 0, payload);
    }
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<portix::Byte>& payload) override {
        note("echo", function, software_id, payload);
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(calls_mutex_);
        return calls_;
    }

private:
    void note(const char* hook, unsigned number, unsigned software_id,
              const std::vector<portix::Byte>& payload) {
        char text[48];
        // An empty payload prints as 00, and the 48-byte buffer truncates longer text rather than
        // overflowing.
        std::snprintf(text, sizeof text, "%s %X/%X %02X", hook, number, software_id,
                      payload.empty() ? 0u : unsigned(payload[0]));
        std::lock_guard lock(calls_mutex_);
        calls_.push_back(text);
    }

    // The hooks may run on the device's delivery thread while the test thread reads calls(), so
    // both sides lock.
    mutable std::mutex calls_mutex_; // guards calls_
    std::vector<std::string> calls_;
};

struct Case {
    const char* what;
    Bytes report;
    DeviceInterface channel;
    IIDevice::ReportType type;
    const char* vxp; // the call the VXP feature at index 3 gets, "" for none
    const char* vlp; // the call the VLP feature at index 3 gets, "" for none
};

// The VLP hooks get their payload starting one byte later than the VXP hooks, as "report 4/0 C0"
// and "report 5/0 37" for the same byte layout show.
const Case kCases[] = {
    {"a notification for the feature", frames::make_notification(kProbeIndex, 2, {0x31}),
     DeviceInterface::Primary, IIDevice::Notification, "report 2/0 31", ""},
    {"software id 0 for an index without a feature", frames::make_notification(9, 2, {0x32}),
     DeviceInterface::Primary, IIDevice::Unmatched, "", ""},
    {"... on a VLP channel",
     {0x13, 0xFF, 0x09, 0x20, 0xC0, 0x33},
     DeviceInterface::Secondary,
     IIDevice::Unmatched,
     "",
     ""},
    {"a VLP notification on the short VLP channel",
     {0x13, 0xFF, kProbeIndex, 0x20, 0xC0, 0x34},
     DeviceInterface::Secondary,
     IIDevice::Notification,
     "",
     "report 2/0 34"},
    {"a VLP notification on the long VLP channel",
     {0x14, 0xFF, kProbeIndex, 0x30, 0xC0, 0x35},
     DeviceInterface::Tertiary,
     IIDevice::Notification,
     "",
     "report 3/0 35"},
    {"a VLP report id on channel 1 is for the VXP feature",
     {0x13, 0xFF, kProbeIndex, 0x40, 0xC0, 0x36},
     DeviceInterface::Primary,
     IIDevice::Notification,
     "report 4/0 C0",
     ""},
    {"a VXP report id on a VLP channel is for the VLP feature",
     frames::make_notification(kProbeIndex, 5, {0xC0, 0x37}), DeviceInterface::Secondary,
     IIDevice::Notification, "", "report 5/0 37"},
    {"a reply to another program on channel 1",
     frames::make_foreign_reply(kProbeIndex, 2, 5, {0x38}), DeviceInterface::Primary,
     IIDevice::Unmatched, "echo 2/5 38", ""},
    {"a reply to another program on channel 2",
     {0x13, 0xFF, kProbeIndex, 0x35, 0xC0, 0x39},
     DeviceInterface::Secondary,
     IIDevice::Unmatched,
     "",
     "echo 3/5 39"},
    {"a reply to another program on channel 3",
     {0x14, 0xFF, kProbeIndex, 0x45, 0xC0, 0x3A},
     DeviceInterface::Tertiary,
     IIDevice::Unmatched,
     "",
     "echo 4/5 3A"},
    {"a report of another device index",
     {0x11, 0x02, kProbeIndex, 0x20, 0x3B},
     DeviceInterface::Primary,
     IIDevice::Other,
     "",
     ""},
    {"a receiver's report",
     {0x10, 0x01, 0x41, 0x04, 0x3C},
     DeviceInterface::Primary,
     IIDevice::Notification,
     "",
     ""},
    {"a root ping reply with marker 0",
     {0x11, 0xFF, 0x00, 0x15, 0x04, 0x02, 0x00},
     DeviceInterface::Primary,
     IIDevice::Unmatched,
     "",
     ""},
};

// What the table expects each feature to have noted, in order.
std::vector<std::string> expected_calls(const char* Case::*feature) {
    // The pointer to member picks the vxp or vlp column. Empty strings are skipped, so the result
    // is the table's order of expected hook calls.
    std::vector<std::string> calls;
    for (const auto& c : kCases) {
        if (*(c.*feature) != '\0') {
            calls.push_back(c.*feature);
        }
    }
    return calls;
}

// One type per case, because the recorders see every report, routed to a feature or not.
std::vector<IIDevice::ReportType> expected_types() {
    std::vector<IIDevice::ReportType> types;
    for (const auto& c : kCases) {
        types.push_back(c.type);
    }
    return types;
}

class RoutingAgreement : public DeviceHarness {
protected:
    void SetUp() override {
        // A function-local static makes the registration run once per process even though SetUp
        // runs for every test.
        static const bool registered = [] {
            for (const int kind : {kVxp, kVlp}) {
                portix::Feature::register_creator(typeid(IRoutingProbe), kProbeId,
                                                  &portix::FeatureCreator<RoutingProbe>::create,
                                                  kind);
            }
            return true;
        }();
        (void)registered;
    }

    // Returns null when the created feature is not a RoutingProbe, which the ASSERTs after each
    // lookup catch.
    static std::shared_ptr<RoutingProbe> probe(std::shared_ptr<portix::IFeature> feature) {
        return std::dynamic_pointer_cast<RoutingProbe>(std::move(feature));
    }
};

TEST_F(RoutingAgreement, TheFakeRoutesEveryReportAsTheDeviceDoes) {
    // The real device: the probe feature at index 3 of VXP 2.0 and of VLP.
    ASSERT_EQ(peer->add_feature(kProbeId), kProbeIndex);
    peer->enable_vlp(19, 63);
    // The filler is added first, and the assertion confirms the probe then lands at index 3, the
    // index the fake is given.
    peer->add_vlp_feature(kVlpFillerId);
    ASSERT_EQ(peer->add_vlp_feature(kProbeId), kProbeIndex);
    SimulatedTransport::Options options;
    options.report_lengths = {{1, 19}, {2, 19}, {3, 63}};
    start(options);
    const auto device_vxp = probe(get_in_time(device->feature_by_id_async(kProbeId, kVxp)));
    const auto device_vlp = probe(get_in_time(device->feature_by_id_async(kProbeId, kVlp)));
    ASSERT_TRUE(device_vxp && device_vlp);
    ASSERT_EQ(device_vxp->feature_index(), kProbeIndex);
    ASSERT_EQ(device_vlp->feature_index(), kProbeIndex);
    // Waiting for the lookups' traffic to finish keeps their replies out of the recorder
    // subscribed next.
    ASSERT_TRUE(transport->wait_idle());
    host->sync();
    auto device_reports = std::make_shared<ReportRecorder>();
    const std::shared_ptr<portix::Producer<IIDevice::Report>> device_producer(device);
    // The immediate executor records each report on the delivering thread, so the recorded order
    // is the arrival order.
    device_reports->subscribe(device_producer, portix::immediate_executor());

    // The fake, with the same features.
    FakeDevice::Options fake_options;
    fake_options.software_id = kSoftwareId;
    fake_options.protocol = kVxp;
    auto fake = FakeDevice::create(fake_options);
    // The fake builds its probes directly at kProbeIndex for each protocol, without a lookup
    // exchange.
    const auto fake_vxp = probe(fake->make_feature(kProbeId, kProbeIndex, kVxp));
    const auto fake_vlp = probe(fake->make_feature(kProbeId, kProbeIndex, kVlp));
    ASSERT_TRUE(fake_vxp && fake_vlp);
    auto fake_reports = std::make_shared<ReportRecorder>();
    const std::shared_ptr<portix::Producer<IIDevice::Report>> fake_producer(fake);
    fake_reports->subscribe(fake_producer, portix::immediate_executor());

    for (const auto& c : kCases) {
        // Each report goes to the real device through the transport and to the fake directly, on
        // the same channel and in table order.
        transport->send_report(c.report, c.channel);
        fake->inject_report(c.report, c.channel);
    }
    // Results are compared only after the transport has drained and the host has synced.
    ASSERT_TRUE(transport->wait_idle());
    host->sync();

    EXPECT_EQ(device_reports->types(), expected_types());
    // The device is checked against the table and the fake against the device, so a wrong table
    // and a diverging fake show up as different failures.
    EXPECT_EQ(fake_reports->types(), device_reports->types());
    EXPECT_EQ(device_vxp->calls(), expected_calls(&Case::vxp));
    EXPECT_EQ(fake_vxp->calls(), device_vxp->calls());
    EXPECT_EQ(device_vlp->calls(), expected_calls(&Case::vlp));
    EXPECT_EQ(fake_vlp->calls(), device_vlp->calls());

    // Unsubscribe before the recorders are destroyed at the end of the test.
    device_reports->unsubscribe(device_producer);
    fake_reports->unsubscribe(fake_producer);
}

} // namespace
} // namespace ffbtest::device
