// Connection sequence, report routing and the configuration cookie.

#include "tests/portix/device/DeviceHarness.hpp"

#include "features/device_info/interfaces/IFeature0020ConfigChange.hpp"
#include "features/framework/Feature.hpp"

#include <cstdlib>

namespace ffbtest::device {
namespace {

using ffbtest::FeatureReply;
using ffbtest::FeatureRequest;
namespace frames = ffbtest::frames;

class FeatureEvents : public portix::Subscriber<portix::IIFeature::FeatureReport> {
public:
    void onFeatureReport(int event, const std::vector<portix::Byte>& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({event, payload});
    }
    std::vector<std::pair<int, Bytes>> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, Bytes>> events_;
};

// Feature 0x0020 of the simulated wheel: keeps a cookie and logs every call as
// "get", "set <cookie>".
struct CookieKeeper {
    std::mutex mutex;
    std::uint16_t cookie = 0;
    std::vector<std::string> log;

    ffbtest::FeatureHandler handler() {
        return [this](const FeatureRequest& r) {
            std::lock_guard lock(mutex);
            if (r.function == 0) {
                log.push_back("get");
                return FeatureReply::payload({std::uint8_t(cookie >> 8), std::uint8_t(cookie)});
            }
            cookie = std::uint16_t((r.params.at(0) << 8) | r.params.at(1));
            log.push_back("set " + std::to_string(cookie));
            return FeatureReply::payload({});
        };
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return log;
    }
    void clear() {
        std::lock_guard lock(mutex);
        log.clear();
    }
};

class DeviceConnection : public DeviceHarness {
protected:
    std::shared_ptr<ConnectRecorder> record_connects() {
        auto recorder = std::make_shared<ConnectRecorder>();
        recorder->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Connect>>(device),
                            portix::immediate_executor());
        return recorder;
    }

    std::shared_ptr<ReportRecorder> record_reports() {
        auto recorder = std::make_shared<ReportRecorder>();
        recorder->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Report>>(device),
                            portix::immediate_executor());
        return recorder;
    }

    // A cookie-keeping feature 0x0020 on the wheel and its feature object, probed.
    std::shared_ptr<portix::Feature> config_feature() {
        auto feature = get_in_time(device->feature_by_id_async(0x0020, 3));
        return std::dynamic_pointer_cast<portix::Feature>(feature);
    }

    void settle() {
        ASSERT_TRUE(transport->wait_idle());
        host->sync();
    }

    CookieKeeper keeper;
};

TEST_F(DeviceConnection, RoutingPadsShortReportsAndSortsThem) {
    start();
    // No discovery request may time out on a busy machine and be answered late,
    // among the reports below.
    device->set_response_timeout(10000);
    ASSERT_TRUE(get_in_time(device->feature_by_id_async(0x0003, 3)));
    auto firmware_info = get_in_time(device->feature_by_id_async(0x0003, 3));
    auto events = std::make_shared<FeatureEvents>();
    events->subscribe(firmware_info, portix::immediate_executor());
    auto reports = record_reports();
    settle();

    transport->send_report({0x10, 0xFF, 0x02});                       // notification of index 2
    transport->send_report({0x11, 0xFF, 0x40, 0x1C, 1});              // a special report code
    transport->send_report({0x11, 0x03, 0x05, 0x1C, 1});              // another device index
    transport->send_report(frames::make_foreign_reply(7, 2, 3, {9})); // nobody asked
    settle();

    // Replies to discovery requests still under way are not what is routed here.
    std::vector<ReportRecorder::Seen> seen;
    for (const auto& report : reports->seen()) {
        if (report.type != portix::IIDevice::Response) {
            seen.push_back(report);
        }
    }
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].size, 3u) << "published as received, not padded";
    EXPECT_EQ(seen[0].type, portix::IIDevice::Notification);
    EXPECT_EQ(seen[1].type, portix::IIDevice::Notification);
    EXPECT_EQ(seen[2].type, portix::IIDevice::Other);
    EXPECT_EQ(seen[3].type, portix::IIDevice::Unmatched);
    const auto delivered = events->events();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, 0);
    EXPECT_EQ(delivered[0].second, Bytes(16, 0)) << "bytes 4 to 19 of the padded report";
    events->unsubscribe(firmware_info);
}

TEST_F(DeviceConnection, SpecialCodesNeverAnswerAPendingRequest) {
    start();
    device->set_response_timeout(300);
    transport->set_before_reply([](const Bytes& frame) {
        Bytes special = frame;
        special[2] = 0x49;
        return std::vector<Bytes>{special};
    });
    auto reply = get_in_time(submit(root_request(7), 0, portix::kOptionNoRetry));
    EXPECT_EQ(reply.at(2), 0x00) << "the real reply, not the special report";
}

TEST_F(DeviceConnection, FirstConnectPublishesConnectThenTheSettingsFlag) {
    start();
    // Subscribing sets the device up; connected() would publish the state silently.
    auto connects = record_connects();
    host->sync();
    transport->raise_connect();
    ASSERT_TRUE(eventually([&] { return connects->events().size() >= 2; }, std::chrono::seconds(3)))
        << ::testing::PrintToString(connects->events());
    settle();
    // Nothing configured yet: the settings are not retained.
    EXPECT_EQ(connects->events(), (std::vector<std::string>{"connect", "connect(not retained)"}));

    transport->raise_connect();
    settle();
    EXPECT_EQ(connects->events().size(), 2u) << "a repeated connect publishes nothing";
    const auto quiet_check = host->timer(portix::Device::kQuietCheckTimer);
    ASSERT_NE(quiet_check, nullptr) << "the device made no quiet-check timer";
    EXPECT_TRUE(quiet_check->armed());

    transport->raise_disconnect();
    ASSERT_TRUE(eventually([&] { return connects->events().size() == 3; }));
    EXPECT_EQ(connects->events().back(), "disconnect");
}

// The quiet check (timer 2) of a connected device, against the manager's clock
// stopped at 100 s.
class QuietCheck : public DeviceConnection {
protected:
    void SetUp() override {
        host->set_clock_ns(100'000'000'000);
        start();
        ASSERT_TRUE(get_in_time(device->feature_by_id_async(0x0001, 3)));
        ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
    }

    // Subscribes, connects and waits for the connect's own settings check.
    std::shared_ptr<ConnectRecorder> connect() {
        auto connects = record_connects();
        host->sync();
        transport->raise_connect();
        EXPECT_TRUE(eventually([&] { return connects->events().size() >= 2; }));
        settle();
        return connects;
    }

    // A firmware update the device core has not seen yet.
    void update_firmware() {
        auto firmware = peer->firmware();
        for (auto& entity : firmware.entities) {
            entity.version = 0x0999;
        }
        peer->set_firmware(firmware);
    }

    void fire_quiet_check() {
        const auto quiet_check = host->timer(portix::Device::kQuietCheckTimer);
        ASSERT_NE(quiet_check, nullptr) << "the device made no quiet-check timer";
        quiet_check->fire();
        host->sync();
    }

    // Lets a check run its course: requests it queued are handled before this one
    // (first in, first out), and what follows their completion is a short chain of
    // jobs on the manager's queue, which runs them in order.
    void drain() {
        get_in_time(submit(root_request(0x42)));
        for (int i = 0; i < 4; ++i) {
            host->sync();
        }
    }
};

TEST_F(QuietCheck, WaitsForAQuietSecondThenChecksTheFirmware) {
    auto connects = connect();
    update_firmware();
    transport->send_report(frames::make_notification(1, 0, {}));
    settle();

    host->advance_clock_ms(999);
    fire_quiet_check();
    drain();
    auto timer = host->timer(portix::Device::kQuietCheckTimer);
    EXPECT_TRUE(timer->armed()) << "a report came less than a second ago: look again later";
    EXPECT_EQ(timer->last_ms(), 1000);
    EXPECT_FALSE(connects->has("firmware changed"));

    // One second after the last report (the reply to the request that followed the
    // check): nothing configured, so the firmware check runs ahead of an empty request.
    host->advance_clock_ms(1000);
    fire_quiet_check();
    EXPECT_TRUE(eventually([&] { return connects->has("firmware changed"); }));
}

TEST_F(QuietCheck, ConfiguredDeviceRechecksItsCookieAndReconnectsWhenItIsGone) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    auto feature = config_feature();
    ASSERT_TRUE(feature->ensure_configured());
    auto connects = connect();
    ASSERT_EQ(connects->events(), (std::vector<std::string>{"connect", "connect(retained)"}));

    // Still our cookie: the check publishes nothing.
    host->advance_clock_ms(1000);
    keeper.clear();
    fire_quiet_check();
    ASSERT_TRUE(eventually([&] { return !keeper.calls().empty(); }));
    drain();
    EXPECT_EQ(keeper.calls(), (std::vector<std::string>{"get"}));
    EXPECT_EQ(connects->events().size(), 2u);

    {
        std::lock_guard lock(keeper.mutex);
        keeper.cookie = 0x4321;
    }
    host->advance_clock_ms(1000);
    fire_quiet_check();
    ASSERT_TRUE(eventually([&] { return connects->events().size() == 5; }));
    EXPECT_EQ(connects->events(),
              (std::vector<std::string>{"connect", "connect(retained)", "disconnect", "connect",
                                        "connect(not retained)"}));
    EXPECT_FALSE(device->has_configuration());
}

TEST_F(QuietCheck, DisconnectedDeviceIsNotChecked) {
    auto connects = connect();
    // Unplugged for good: a report would otherwise re-connect a USB device.
    transport->set_connected(false);
    transport->raise_disconnect();
    ASSERT_TRUE(eventually([&] { return connects->has("disconnect"); }));
    settle();
    update_firmware();
    host->advance_clock_ms(5000);
    fire_quiet_check();
    drain();
    EXPECT_FALSE(connects->has("firmware changed"));
    const auto quiet_check = host->timer(portix::Device::kQuietCheckTimer);
    ASSERT_NE(quiet_check, nullptr) << "the device made no quiet-check timer";
    EXPECT_FALSE(quiet_check->armed());
}

// The new cookie is drawn as random_between(1, 0xFFFE) = d and moved one up when
// it is not below the cookie the device held, so it never equals that one.
enum class Held { Nothing, Drawn, AboveDrawn };

struct CookieCase {
    Held held;
    int written_minus_drawn;
};

class CookieChoice : public DeviceConnection, public ::testing::WithParamInterface<CookieCase> {
protected:
    static constexpr unsigned kSeed = 20261212;

    // The cookie is drawn on the manager's job-queue thread, and the C library's
    // generator may keep its state per thread: seed it there and take the first
    // number it is going to give there.
    int seed_and_predict_draw() {
        int first = 0;
        portix::executor queue = host->job_queue();
        get_in_time(queue.async(
            [&first] {
                std::srand(kSeed);
                first = std::rand();
                std::srand(kSeed);
            },
            "seed the generator"));
        return 1 + first % 0xFFFE;
    }
};

TEST_P(CookieChoice, NewCookieNeverEqualsTheOneTheDeviceHeld) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    start();
    auto feature = config_feature();
    ASSERT_TRUE(feature);
    ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
    // Takes the ping that follows the probe, so no other draw comes first.
    get_in_time(submit(root_request(0)));
    settle();

    const int drawn = seed_and_predict_draw();
    const int held = GetParam().held == Held::Nothing ? 0
                     : GetParam().held == Held::Drawn ? drawn
                                                      : drawn + 1;
    {
        std::lock_guard lock(keeper.mutex);
        keeper.cookie = std::uint16_t(held);
        keeper.log.clear();
    }
    ASSERT_TRUE(feature->ensure_configured());
    std::vector<std::string> expected{"get"};
    if (held != 0) {
        expected.push_back("set 0");
    }
    expected.push_back("set " + std::to_string(drawn + GetParam().written_minus_drawn));
    EXPECT_EQ(keeper.calls(), expected) << "drawn " << drawn << ", held " << held;
}

INSTANTIATE_TEST_SUITE_P(HeldCookie, CookieChoice,
                         ::testing::Values(CookieCase{Held::Nothing, 1}, CookieCase{Held::Drawn, 1},
                                           CookieCase{Held::AboveDrawn, 0}),
                         [](const auto& info) {
                             switch (info.param.held) {
                             case Held::Nothing:
                                 return std::string("NoCookie");
                             case Held::Drawn:
                                 return std::string("TheDrawnNumber");
                             default:
                                 return std::string("OneAboveTheDrawnNumber");
                             }
                         });

TEST_F(DeviceConnection, ConnectWhileInactivePublishesNothing) {
    host->set_active(false);
    start();
    auto connects = record_connects();
    device->connected();
    transport->raise_connect();
    settle();
    EXPECT_TRUE(connects->events().empty());
}

TEST_F(DeviceConnection, FirstActivationReadsClearsAndWritesACookie) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    keeper.cookie = 0x1234; // another host's configuration
    start();
    auto feature = config_feature();
    ASSERT_TRUE(feature);
    ASSERT_TRUE(feature->ensure_configured());
    EXPECT_TRUE(feature->configured());
    EXPECT_TRUE(device->has_configuration());
    const auto calls = keeper.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "get");
    EXPECT_EQ(calls[1], "set 0");
    EXPECT_NE(calls[2], "set 0");
    EXPECT_NE(calls[2], "set 4660") << "never the cookie the device held";

    // A second activation asks the device nothing.
    keeper.clear();
    auto root = std::dynamic_pointer_cast<portix::Feature>(
        get_in_time(device->feature_by_id_async(0x0001, 3)));
    ASSERT_TRUE(root->ensure_configured());
    EXPECT_TRUE(keeper.calls().empty());

    // On the next connection the device still holds our cookie.
    auto connects = record_connects();
    transport->raise_connect();
    ASSERT_TRUE(eventually([&] { return connects->has("connect(retained)"); }));
}

TEST_F(DeviceConnection, AnotherHostsCookieMeansTheSettingsAreGone) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    start();
    auto feature = config_feature();
    ASSERT_TRUE(feature->ensure_configured());
    {
        std::lock_guard lock(keeper.mutex);
        keeper.cookie = 0x4321;
    }
    EXPECT_EQ(code_of(device->examine_configuration_async()), ErrorCode::CookieMismatch);
    EXPECT_FALSE(device->has_configuration());
    EXPECT_FALSE(feature->configured());
    EXPECT_EQ(code_of(device->examine_configuration_async()), ErrorCode::NotConfigured);
}

TEST_F(DeviceConnection, DeactivationClearsOurCookieAfterTheDelay) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    start();
    auto feature = config_feature();
    ASSERT_TRUE(feature->ensure_configured());
    device->connected();
    keeper.clear();
    host->set_active(false);
    settle();
    auto delay = host->timer(portix::Device::kDeactivationTimer);
    ASSERT_TRUE(delay->armed());
    EXPECT_EQ(delay->last_ms(), 5000);
    delay->fire();
    ASSERT_TRUE(eventually([&] { return !device->has_configuration(); }));
    EXPECT_EQ(keeper.calls(), (std::vector<std::string>{"get", "set 0"}));
    EXPECT_FALSE(feature->configured());
}

TEST_F(DeviceConnection, ShutdownClearsTheCookieAndTheFeaturesFlags) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    start();
    auto feature = config_feature();
    ASSERT_TRUE(feature->ensure_configured());
    keeper.clear();
    EXPECT_TRUE(device->device_shutdown());
    EXPECT_EQ(keeper.calls(), (std::vector<std::string>{"set 0"}));
    EXPECT_FALSE(device->has_configuration());
    EXPECT_FALSE(feature->configured());
    // Later activations do nothing.
    EXPECT_TRUE(feature->ensure_configured());
    EXPECT_FALSE(device->has_configuration());
}

TEST_F(DeviceConnection, ForgettingClearsTheFeaturesFlags) {
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    start();
    auto feature = config_feature();
    ASSERT_TRUE(feature->ensure_configured());
    EXPECT_TRUE(device->forget(nullptr));
    EXPECT_FALSE(device->has_configuration());
    EXPECT_FALSE(feature->configured());
    EXPECT_EQ(device->feature_table().protocol(), 0);
}

TEST_F(DeviceConnection, WithoutConfigurationHandlingNothingIsClaimed) {
    host->set_config_value(portix::ConfigItem::ConfigurationCookie, false);
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, keeper.handler());
    start();
    auto feature = config_feature();
    EXPECT_TRUE(feature->ensure_configured());
    EXPECT_FALSE(device->has_configuration());
    EXPECT_TRUE(keeper.calls().empty());
    EXPECT_TRUE(device->device_shutdown_async().is_ready());
}

} // namespace
} // namespace ffbtest::device
