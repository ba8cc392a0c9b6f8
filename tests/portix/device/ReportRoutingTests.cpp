// The routing decision on its own: which type an input report is, which
// feature gets it, and when the pending request is asked about it.

#include "device/ReportRouting.hpp"

#include "features/framework/Feature.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ffbtest::device {
namespace {

using Bytes = std::vector<portix::Byte>;
using portix::IIDevice;

// Channel kinds handed to route_report, standing for what the report's channel carries.
constexpr int kVxp = portix::Feature::kProtocolVxp20;
constexpr int kVlp = portix::Feature::kProtocolVlp;

// A device's side of the routing: features by (index, kind), and whether the
// pending request takes the report, with a count of the times it was asked.
class RoutingHost : public portix::IReportRoutingHost {
public:
    // Returns null when nothing is filed at (index, kind), and route_report treats that as no
    // feature.
    std::shared_ptr<portix::IFeature> feature_at(std::uint32_t index, int kind) override {
        const auto it = features.find({index, kind});
        return it == features.end() ? nullptr : it->second;
    }
    // Every call is counted so a case can check whether route_report consulted the pending
    // request. The reply is whatever the case set in `answers`.
    bool answers_pending_request(const Bytes&) override {
        ++asked;
        return answers;
    }

    std::map<std::pair<std::uint32_t, int>, std::shared_ptr<portix::IFeature>> features;
    bool answers = false;
    int asked = 0;
};

// A plain feature object: no class is registered for this id.
std::shared_ptr<portix::IFeature> make_feature(int index, int kind) {
    // Routing only compares feature pointers, so an object with no device will do.
    return portix::Feature::create(0x7EF0, index, std::weak_ptr<portix::IDevice>{}, kind);
}

TEST(ReportRouting, TypeFeatureAndPendingRequestByReportChannelAndFeatures) {
    RoutingHost host;
    const auto root = make_feature(0, kVxp);
    const auto vxp = make_feature(3, kVxp);
    const auto vlp = make_feature(3, kVlp);
    host.features = {{{0, kVxp}, root}, {{3, kVxp}, vxp}, {{3, kVlp}, vlp}};
    // The empty name maps to nullptr, so "nobody" compares the same way as a named feature.
    const std::map<std::string, std::shared_ptr<portix::IFeature>> by_name{
        {"", nullptr}, {"root", root}, {"vxp", vxp}, {"vlp", vlp}};

    struct Given {
        int kind;              // what the report's channel carries
        bool feature_protocol; // the device speaks a protocol with features
        bool answers;          // the pending request would take it
    };
    struct Expected {
        IIDevice::ReportType type;
        const char* feature; // who gets it, by name; "" for nobody
        bool foreign_reply;
        bool pending_asked;
    };
    struct Case {
        const char* what;
        Bytes report;
        Given given;
        Expected expected;
    };
    // Each report's second byte picks the device (0xFF and 0x00 both mean this device, 0x02
    // another), and its third byte picks the feature index. The table bears out these rules.
    // Notifications are never offered to the pending request, and every other report is offered
    // exactly once. An accepted report becomes a Response with no feature. A declined reply goes
    // to the feature at its index, on the channel's kind, marked as foreign. Reports for another
    // device are Other and have no feature.
    const Case cases[] = {
        {"software id 0 for a feature: its notification",
         {0x11, 0xFF, 0x03, 0x20},
         {kVxp, true, false},
         {IIDevice::Notification, "vxp", false, false}},
        {"a notification is never offered to the pending request",
         {0x11, 0xFF, 0x03, 0x20},
         {kVxp, true, true},
         {IIDevice::Notification, "vxp", false, false}},
        {"the channel's kind, not the report id, picks the feature",
         {0x11, 0xFF, 0x03, 0x20},
         {kVlp, true, false},
         {IIDevice::Notification, "vlp", false, false}},
        {"a VLP report id on a VXP channel goes to the VXP feature",
         {0x13, 0xFF, 0x03, 0x20, 0xC0},
         {kVxp, true, false},
         {IIDevice::Notification, "vxp", false, false}},
        {"device index 0 is the device itself",
         {0x11, 0x00, 0x03, 0x20},
         {kVxp, true, false},
         {IIDevice::Notification, "vxp", false, false}},
        {"software id 0 for an index without a feature: a reply nobody waits for",
         {0x11, 0xFF, 0x09, 0x20},
         {kVxp, true, false},
         {IIDevice::Unmatched, "", true, true}},
        {"software id 0 without a feature may answer the pending request",
         {0x11, 0xFF, 0x09, 0x20},
         {kVxp, true, true},
         {IIDevice::Response, "", false, true}},
        {"software id 0 on a channel the device did not record",
         {0x11, 0xFF, 0x03, 0x20},
         {0, true, false},
         {IIDevice::Unmatched, "", true, true}},
        {"a reply nobody waits for goes to the feature of its index",
         {0x11, 0xFF, 0x03, 0x25},
         {kVxp, true, false},
         {IIDevice::Unmatched, "vxp", true, true}},
        {"... of the channel's kind",
         {0x13, 0xFF, 0x03, 0x25, 0xC0},
         {kVlp, true, false},
         {IIDevice::Unmatched, "vlp", true, true}},
        {"the pending request's reply is nobody else's",
         {0x11, 0xFF, 0x03, 0x25},
         {kVxp, true, true},
         {IIDevice::Response, "", false, true}},
        {"another device index",
         {0x11, 0x02, 0x03, 0x25},
         {kVxp, true, false},
         {IIDevice::Other, "", false, true}},
        {"another device index answering the pending request",
         {0x11, 0x02, 0x03, 0x25},
         {kVxp, true, true},
         {IIDevice::Response, "", false, true}},
        {"another device index with software id 0",
         {0x11, 0x02, 0x03, 0x20},
         {kVxp, true, false},
         {IIDevice::Other, "", false, true}},
        {"a root ping reply with marker 0 is nobody's",
         {0x11, 0xFF, 0x00, 0x15, 0x04, 0x02, 0x00},
         {kVxp, true, false},
         {IIDevice::Unmatched, "", false, true}},
        {"a root ping reply with a marker is somebody's",
         {0x11, 0xFF, 0x00, 0x15, 0x04, 0x02, 0x5A},
         {kVxp, true, false},
         {IIDevice::Unmatched, "root", true, true}},
        {"a device without features has no notifications",
         {0x11, 0xFF, 0x03, 0x20},
         {kVxp, false, false},
         {IIDevice::Unmatched, "", false, true}},
        {"... and no replies for features",
         {0x11, 0xFF, 0x03, 0x25},
         {kVxp, false, false},
         {IIDevice::Unmatched, "", false, true}},
    };
    // One host serves every case, so `answers` and `asked` are reset before each routing.
    // pad_for_routing runs before route_report, as it does in the receiver test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes report = c.report;
        portix::pad_for_routing(report);
        host.answers = c.given.answers;
        host.asked = 0;
        const auto route =
            portix::route_report(report, c.given.kind, c.given.feature_protocol, host);
        EXPECT_EQ(route.type, c.expected.type);
        EXPECT_EQ(route.feature, by_name.at(c.expected.feature));
        EXPECT_EQ(route.foreign_reply, c.expected.foreign_reply);
        EXPECT_EQ(host.asked, c.expected.pending_asked ? 1 : 0);
    }
}

// Receiver codes 0x40, 0x41, 0x49 and 0x4B in the third byte are notifications for nobody and are
// never foreign. This holds even though a feature sits at that index and the host would accept the
// report.
TEST(ReportRouting, ReceiverReportsAreNotificationsForNobody) {
    RoutingHost host;
    host.answers = true;
    for (const portix::Byte code : {0x40, 0x41, 0x49, 0x4B}) {
        SCOPED_TRACE(int(code));
        // Even with a feature at that index and a request waiting.
        host.features = {{{code, kVxp}, make_feature(code, kVxp)}};
        Bytes report{0x10, 0x01, code, 0x00};
        portix::pad_for_routing(report);
        const auto route = portix::route_report(report, kVxp, true, host);
        EXPECT_EQ(route.type, IIDevice::Notification);
        EXPECT_EQ(route.feature, nullptr);
        EXPECT_FALSE(route.foreign_reply);
    }
    // `asked` is checked once after the loop, so it totals all four codes: the pending request was
    // never consulted.
    EXPECT_EQ(host.asked, 0);
}

} // namespace
} // namespace ffbtest::device
