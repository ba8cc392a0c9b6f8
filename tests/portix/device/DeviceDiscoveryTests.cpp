// Protocol probe and feature discovery against the simulated wheel.

#include "tests/portix/device/DeviceHarness.hpp"

#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/framework/IFeature0000Root.hpp"

namespace ffbtest::device {
namespace {

using ffbtest::FeatureReply;
using ffbtest::FeatureRequest;
using ffbtest::SimulatedTransport;
using ffbtest::SimulatedVxpDevice;

class DeviceDiscovery : public DeviceHarness {
protected:
    std::shared_ptr<portix::IFeature> by_id(unsigned id, int kind) {
        return get_in_time(device->feature_by_id_async(id, kind));
    }

    // How often the peer was asked for the index of feature `id`.
    std::size_t get_feature_requests(unsigned id) const {
        // Counts GetFeature requests: feature index 0, function 0, with the id in the first two
        // params, high byte first. For example, params 12 34 count toward id 0x1234.
        std::size_t n = 0;
        for (const auto& r : peer->received_requests()) {
            if (r.feature_index == 0 && r.function == 0 && r.params.size() >= 2 &&
                unsigned((r.params[0] << 8) | r.params[1]) == id) {
                ++n;
            }
        }
        return n;
    }
};

// The probe's first request is function 1 on index 0, and the root needs no GetFeature of its own.
TEST_F(DeviceDiscovery, Vxp20ProbeSendsTargetSwAndFilesTheRoot) {
    start();
    auto root = by_id(0x0000, 3);
    ASSERT_TRUE(std::dynamic_pointer_cast<portix::IFeature0000Root>(root));
    const auto requests = peer->received_requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].feature_index, 0);
    EXPECT_EQ(requests[0].function, 1) << "TargetSw first";
    EXPECT_EQ(device->protocol(), 3);
    EXPECT_EQ(device->parameter_capacity(1), 17);
    EXPECT_EQ(device->report_kind_protocol(1), 3);
    // The root is answered from the table, without a GetFeature.
    EXPECT_EQ(get_feature_requests(0x0000), 0u);
    // The firmware-information step stored the firmware string.
    EXPECT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
}

// The Vxp10 peer answers only the first probe frame. After that, lookups and counts fail with
// NotVxp20 and send nothing more.
TEST_F(DeviceDiscovery, Vxp10DeviceIsNotVxp20AndIsNotAskedAgain) {
    peer->set_protocol(SimulatedVxpDevice::Protocol::Vxp10);
    start();
    EXPECT_EQ(code_of(device->feature_by_id_async(0x0001, 3)), ErrorCode::NotVxp20);
    const auto sent = peer->received_frames().size();
    EXPECT_EQ(sent, 1u) << "only TargetSw";
    EXPECT_EQ(code_of(device->feature_by_id_async(0x0003, 3)), ErrorCode::NotVxp20);
    EXPECT_EQ(code_of(device->feature_count_async(1)), ErrorCode::NotVxp20);
    EXPECT_EQ(peer->received_frames().size(), sent);
}

TEST_F(DeviceDiscovery, VlpAndVxpKindsAreProbedInOrder) {
    // The VLP root can only be found after the plain TargetSw probe; the VLP request follows it.
    peer->enable_vlp(19, 63);
    SimulatedTransport::Options options;
    options.report_lengths = {{1, 19}, {2, 19}, {3, 63}};
    start(options);
    auto vlp_root = get_in_time(device->feature_by_id_async(0x0102, 5));
    ASSERT_TRUE(std::dynamic_pointer_cast<portix::IFeature0102Root>(vlp_root));
    const auto requests = peer->received_requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_FALSE(requests[0].vlp) << "TargetSw before ProtocolCapabilities";
    EXPECT_TRUE(requests[1].vlp);
    EXPECT_EQ(device->protocol(), 3);
    EXPECT_EQ(device->report_kind_protocol(2), 5);
    EXPECT_EQ(device->parameter_capacity(3), 59);
    // Counts over both kinds: 3 VXP features, 2 VLP features.
    EXPECT_EQ(get_in_time(device->feature_count_async(1)), 5u);
}

TEST_F(DeviceDiscovery, ConcurrentLookupsOfOneIdGetOneObject) {
    peer->add_feature(0x8123);
    start();
    // The default table puts 0x0000, 0x0001 and 0x0003 at indices 0 to 2, so 0x8123 lands at 3.
    // Both lookups below are issued before either is awaited.
    by_id(0x0000, 3); // probe first, so both lookups race on GetFeature
    auto a = device->feature_by_id_async(0x8123, 3);
    auto b = device->feature_by_id_async(0x8123, 3);
    auto first = get_in_time(a);
    auto second = get_in_time(b);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->feature_id(), 0x8123);
    EXPECT_EQ(first->feature_index(), 3);
}

TEST_F(DeviceDiscovery, MissingIdIsAskedOnceThenKnownAbsent) {
    start();
    // The second lookup is answered from the remembered absence, without a new request.
    EXPECT_EQ(code_of(device->feature_by_id_async(0x1234, 3)), ErrorCode::FeatureNotPresent);
    EXPECT_EQ(get_feature_requests(0x1234), 1u);
    EXPECT_EQ(code_of(device->feature_by_id_async(0x1234, 3)), ErrorCode::FeatureNotPresent);
    EXPECT_EQ(get_feature_requests(0x1234), 1u);
}

// The listing order follows index order, so 0x8123, added first, comes before 0x0020.
TEST_F(DeviceDiscovery, ListingReturnsEveryFeatureInIndexOrder) {
    peer->add_feature(0x8123);
    peer->add_feature(0x0020);
    start();
    const auto all = get_in_time(device->features_async());
    ASSERT_EQ(all.size(), 5u);
    const unsigned ids[] = {0x0000, 0x0001, 0x0003, 0x8123, 0x0020};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(unsigned(all[i]->feature_id()), ids[i]);
    }
    const auto sent = peer->received_frames().size();
    EXPECT_EQ(get_in_time(device->features_async()).size(), 5u);
    EXPECT_EQ(peer->received_frames().size(), sent) << "a complete table answers at once";
}

TEST_F(DeviceDiscovery, ListingThatCannotCompleteIsAFailure) {
    // The root places 0x1234 at index 9, beyond the count the feature set reports, so
    // the table can never be complete.
    peer->set_handler(0x0000, [](const FeatureRequest& r) {
        if (r.function == 0) {
            const int id = (r.params.at(0) << 8) | r.params.at(1);
            const std::map<int, std::uint8_t> index{{0x0001, 1}, {0x0003, 2}, {0x1234, 9}};
            const auto it = index.find(id);
            return FeatureReply::payload({it == index.end() ? std::uint8_t(0) : it->second, 0, 0});
        }
        return FeatureReply::payload({4, 2, r.params.size() > 2 ? r.params[2] : std::uint8_t(0)});
    });
    start();
    // The lookup by id still succeeds at index 9. Only the full listing detects that the table
    // cannot be filled, leaves features() empty and records Failure as the last error.
    ASSERT_TRUE(by_id(0x1234, 3));
    EXPECT_EQ(code_of(device->features_async()), ErrorCode::Failure);
    EXPECT_TRUE(device->features().empty());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::Failure);
}

TEST_F(DeviceDiscovery, GetFeatureIndexBeyondTheCountIsNotFiled) {
    const auto real_index = peer->add_feature(0x0020);
    start();
    // Before the device's own reply, a reply that puts 0x0020 at index 7 while
    // the device has four features.
    transport->set_before_reply([](const Bytes& frame) {
        const bool get_feature_0020 = frame.size() > 5 && frame[2] == 0 && (frame[3] >> 4) == 0 &&
                                      frame[4] == 0x00 && frame[5] == 0x20;
        return get_feature_0020 ? std::vector<Bytes>{ffbtest::frames::make_reply(frame, {7, 0, 0})}
                                : std::vector<Bytes>{};
    });
    // The four features are the root, 0x0001, 0x0003 and 0x0020.
    ASSERT_EQ(get_in_time(device->feature_count_async(3)), 4u);
    ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
    // The forged index 7 is at or above the count of 4, so the id is not filed and the lookup
    // reports it absent.
    EXPECT_EQ(code_of(device->feature_by_id_async(0x0020, 3)), ErrorCode::FeatureNotPresent);
    // The table is not complete, so the listing asks for the real index.
    const auto all = get_in_time(device->features_async());
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3]->feature_id(), 0x0020);
    EXPECT_EQ(all[3]->feature_index(), real_index);
}

// A probe that times out is not remembered as final: after clear_faults, the next lookup probes
// again and succeeds.
TEST_F(DeviceDiscovery, ProbeFailureIsRetriedByTheNextLookup) {
    start();
    device->set_response_timeout(40);
    peer->inject_silence(1000, {0, {}, 1});
    device->set_retry_policy(0, 100, 0);
    EXPECT_EQ(code_of(device->feature_by_id_async(0x0001, 3)), ErrorCode::NoResponse);
    peer->clear_faults();
    EXPECT_TRUE(by_id(0x0001, 3));
}

} // namespace
} // namespace ffbtest::device
