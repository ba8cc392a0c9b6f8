// The wireless-status broadcast (feature 0x1D4B) of a device behind a
// receiver: its second flag makes the device look at its configuration again,
// or announce its connection again.

#include "tests/portix/device/DeviceHarness.hpp"

#include "features/framework/Feature.hpp"
#include "features/power_lighting/interfaces/IFeature1D4BWirelessStatus.hpp"

namespace ffbtest::device {
namespace {

using ffbtest::FeatureReply;
using ffbtest::FeatureRequest;
namespace frames = ffbtest::frames;
using Status = portix::IIFeature1D4BWirelessStatus::Report;

// Feature 0x0020 of the simulated device: keeps a cookie and counts the reads.
struct Cookie {
    std::mutex mutex;
    std::uint16_t value = 0;
    int reads = 0;

    ffbtest::FeatureHandler handler() {
        return [this](const FeatureRequest& r) {
            std::lock_guard lock(mutex);
            if (r.function == 0) {
                ++reads;
                return FeatureReply::payload({std::uint8_t(value >> 8), std::uint8_t(value)});
            }
            value = std::uint16_t((r.params.at(0) << 8) | r.params.at(1));
            return FeatureReply::payload({});
        };
    }
    int read_count() {
        std::lock_guard lock(mutex);
        return reads;
    }
    void set(std::uint16_t cookie) {
        std::lock_guard lock(mutex);
        value = cookie;
    }
};

class WirelessStatus : public DeviceHarness {
protected:
    // Probes a device of this connection type that has feature 0x1D4B, and
    // waits for the probe's last step.
    void start_with_status_feature(int connection_type) {
        status_index = peer->add_feature(0x1D4B);
        ffbtest::SimulatedTransport::Options options;
        options.connection_type = connection_type;
        start(options);
        ASSERT_TRUE(get_in_time(device->feature_by_id_async(0x0001, 3)));
        ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
        status = std::dynamic_pointer_cast<portix::IFeature1D4BWirelessStatus>(
            get_in_time(device->feature_by_id_async(0x1D4B, 3)));
        ASSERT_TRUE(status);
    }

    unsigned status_subscribers() {
        return static_cast<portix::Producer<Status>&>(*status).subscriber_count();
    }

    std::shared_ptr<ConnectRecorder> connect() {
        auto connects = std::make_shared<ConnectRecorder>();
        connects->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Connect>>(device),
                            portix::immediate_executor());
        host->sync();
        transport->raise_connect();
        EXPECT_TRUE(eventually([&] { return connects->events().size() >= 2; }));
        EXPECT_TRUE(transport->wait_idle());
        host->sync();
        return connects;
    }

    void broadcast(const Bytes& status_bytes) {
        transport->send_report(frames::make_notification(status_index, 0, status_bytes));
    }

    // Lets what a broadcast started run its course: requests it queued are
    // answered before this one, and the jobs that follow run in order.
    void drain() {
        get_in_time(submit(root_request(0x42)));
        for (int i = 0; i < 4; ++i) {
            host->sync();
        }
    }

    std::uint8_t status_index = 0;
    std::shared_ptr<portix::IFeature1D4BWirelessStatus> status;
};

TEST_F(WirelessStatus, OnlyTheSecondFlagAnnouncesTheConnectionAgain) {
    host->set_config_value(portix::ConfigItem::ConfigurationCookie, false);
    start_with_status_feature(1);
    ASSERT_TRUE(eventually([&] { return status_subscribers() == 1; }));
    auto connects = connect();
    const auto before = connects->events();

    // Flags other than the second, and a second byte that is not exactly 1,
    // change nothing; the change the last broadcast makes shows they were seen.
    broadcast({0x01, 0x00, 0x01});
    broadcast({0x00, 0x02, 0x00});
    broadcast({0x00, 0x01, 0x00});
    ASSERT_TRUE(eventually([&] { return connects->events().size() >= before.size() + 3; }));
    drain();
    auto expected = before;
    expected.insert(expected.end(), {"disconnect", "connect", "connect(not retained)"});
    EXPECT_EQ(connects->events(), expected);
}

TEST_F(WirelessStatus, AConfiguredDeviceChecksItsCookieBeforeAnnouncingAnything) {
    Cookie cookie;
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, cookie.handler());
    start_with_status_feature(1);
    ASSERT_TRUE(eventually([&] { return status_subscribers() == 1; }));
    auto config = std::dynamic_pointer_cast<portix::Feature>(
        get_in_time(device->feature_by_id_async(0x0020, 3)));
    ASSERT_TRUE(config->ensure_configured());
    auto connects = connect();
    ASSERT_EQ(connects->events(), (std::vector<std::string>{"connect", "connect(retained)"}));

    // Still our cookie: one look at it, nothing announced.
    const int reads = cookie.read_count();
    broadcast({0x00, 0x01, 0x00});
    ASSERT_TRUE(eventually([&] { return cookie.read_count() > reads; }));
    drain();
    EXPECT_EQ(cookie.read_count(), reads + 1);
    EXPECT_EQ(connects->events().size(), 2u);

    // Another host took the device meanwhile.
    cookie.set(0x4321);
    broadcast({0x00, 0x01, 0x00});
    ASSERT_TRUE(eventually([&] { return connects->events().size() == 5; }));
    EXPECT_EQ(connects->events(),
              (std::vector<std::string>{"connect", "connect(retained)", "disconnect", "connect",
                                        "connect(not retained)"}));
    EXPECT_FALSE(device->has_configuration());
}

TEST_F(WirelessStatus, ADirectlyConnectedDeviceDoesNotListen) {
    host->set_config_value(portix::ConfigItem::ConfigurationCookie, false);
    start_with_status_feature(0);
    auto connects = connect();
    drain();
    EXPECT_EQ(status_subscribers(), 0u);

    // The broadcast reaches the feature, and the device does nothing with it.
    struct Seen : portix::Subscriber<Status> {
        std::atomic<int> count{0};
        void onWirelessStatusEvent(bool, bool, bool) override { ++count; }
    };
    auto seen = std::make_shared<Seen>();
    seen->subscribe(status, portix::immediate_executor());
    const auto before = connects->events();
    broadcast({0x00, 0x01, 0x00});
    ASSERT_TRUE(eventually([&] { return seen->count.load() == 1; }));
    drain();
    EXPECT_EQ(connects->events(), before);
}

} // namespace
} // namespace ffbtest::device
