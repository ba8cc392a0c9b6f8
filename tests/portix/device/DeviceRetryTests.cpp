// The attempt loop: silence, busy replies, software-id conflicts, firmware changes
// and hardware resets.

#include "device/HardwareResetLimit.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/common/Present.hpp"
#include "tests/portix/device/DeviceHarness.hpp"
#include "tests/sim/FakeDevice.hpp"

#include <algorithm>
#include <atomic>

namespace ffbtest::device {
namespace {

using ffbtest::RequestFilter;
using ffbtest::SimulatedTransport;
namespace frames = ffbtest::frames;

class DeviceRetries : public DeviceHarness {
protected:
    // The reset limit is shared by the whole process.
    DeviceRetries() { portix::HardwareResetLimit::process().clear(); }

    void probe(int kind = 3) {
        ASSERT_TRUE(get_in_time(device->feature_by_id_async(0x0001, kind)));
    }

    std::shared_ptr<ConnectRecorder> record_connects() {
        auto recorder = std::make_shared<ConnectRecorder>();
        recorder->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Connect>>(device),
                            portix::immediate_executor());
        return recorder;
    }
};

TEST_F(DeviceRetries, SilentDeviceBecomesUnresponsiveAndTheRecheckIntervalDoubles) {
    start();
    probe();
    // One answered request takes the ping that follows every probe.
    get_in_time(submit(root_request(0)));
    auto connects = record_connects();
    device->set_response_timeout(30);
    transport->set_swallow_frames(true);
    const auto written_before = transport->written().size();

    EXPECT_EQ(code_of(submit(root_request(1))), ErrorCode::NoResponse);
    EXPECT_TRUE(device->is_unresponsive());
    EXPECT_TRUE(eventually([&] { return connects->has("unresponsive"); }));
    auto recheck = host->timer(portix::Device::kUnresponsiveTimer);
    ASSERT_TRUE(recheck);
    EXPECT_EQ(recheck->last_ms(), 60000);
    // Request, ping, and (after closing the handles once) another ping.
    EXPECT_EQ(transport->written().size() - written_before, 3u);
    EXPECT_EQ(transport->close_count(), 1);
    const auto sentry = host->sentry_events();
    ASSERT_EQ(sentry.size(), 1u);
    EXPECT_EQ(sentry[0].text.rfind("device pid 0x1A01 after 2 no response, closing handles", 0), 0u)
        << sentry[0].text;

    // While unresponsive, requests fail at once without I/O.
    EXPECT_EQ(code_of(submit(root_request(2))), ErrorCode::NoResponse);
    EXPECT_EQ(transport->written().size() - written_before, 3u);

    recheck->fire();
    EXPECT_TRUE(eventually([&] { return connects->has("unresponsive timeout"); }));
    EXPECT_FALSE(device->is_unresponsive());
    EXPECT_EQ(code_of(submit(root_request(3))), ErrorCode::NoResponse);
    EXPECT_EQ(recheck->last_ms(), 120000);
    recheck->fire();
    EXPECT_TRUE(eventually([&] { return !device->is_unresponsive(); }));
    EXPECT_EQ(code_of(submit(root_request(4))), ErrorCode::NoResponse);
    EXPECT_EQ(recheck->last_ms(), 240000);
}

TEST_F(DeviceRetries, CloseStopsTheTimersAndAnEventAlreadyOnItsWayAnnouncesNothing) {
    // A cookie-keeping feature 0x0020, so that the device can hold our configuration.
    auto cookie = std::make_shared<std::atomic<int>>(0);
    peer->add_feature(0x0020);
    peer->set_handler(0x0020, [cookie](const ffbtest::FeatureRequest& r) {
        if (r.function == 0) {
            return ffbtest::FeatureReply::payload(
                {portix::Byte(cookie->load() >> 8), portix::Byte(cookie->load())});
        }
        cookie->store((r.params.at(0) << 8) | r.params.at(1));
        return ffbtest::FeatureReply::payload({});
    });
    start();
    probe();
    get_in_time(submit(root_request(0)));
    auto config = std::dynamic_pointer_cast<portix::Feature>(
        get_in_time(device->feature_by_id_async(0x0020, 3)));
    ASSERT_TRUE(config && config->ensure_configured());
    ASSERT_TRUE(device->has_configuration());
    auto connects = record_connects();
    const auto settle = [&] {
        ASSERT_TRUE(transport->wait_idle());
        host->sync();
    };
    settle();

    // Each timer armed the way the device arms it. The write-back: the replies the
    // probe stored in the cache. The quiet check: a connect of a device already
    // connected.
    transport->raise_connect();
    ASSERT_TRUE(eventually([&] { return connects->has("connect(retained)"); }));
    settle();
    transport->raise_connect();
    settle();
    // The deactivation: a connect while inactive. Turned inactive while the transport
    // is away, so that no disconnect stops the quiet check.
    transport->set_connected(false);
    host->set_active(false);
    settle();
    transport->set_connected(true);
    transport->raise_connect();
    settle();
    // The re-check of an unresponsive device.
    device->set_response_timeout(30);
    transport->set_swallow_frames(true);
    ASSERT_EQ(code_of(submit(root_request(1))), ErrorCode::NoResponse);
    ASSERT_TRUE(device->is_unresponsive());
    settle();
    const int ids[] = {portix::Device::kDeactivationTimer, portix::Device::kCacheWriteTimer,
                       portix::Device::kQuietCheckTimer, portix::Device::kUnresponsiveTimer};
    for (const int id : ids) {
        auto timer = host->timer(id);
        ASSERT_TRUE(timer && timer->armed()) << "timer " << id << " was not armed";
    }

    device->close();
    for (const int id : ids) {
        EXPECT_FALSE(present(host->timer(id), "timer " + std::to_string(id))->armed())
            << "timer " << id << " outlived the close";
    }
    // The re-check's event was posted just before the close stopped it.
    present(host->timer(portix::Device::kUnresponsiveTimer), "the re-check timer")->fire();
    host->sync();
    EXPECT_FALSE(connects->has("unresponsive timeout")) << "a removed device announced itself";
}

TEST_F(DeviceRetries, BusyRepliesAreRetriedAfterABackOff) {
    start();
    probe();
    peer->inject_busy(2, RequestFilter{2, {}, {}});
    const auto before = peer->request_count(RequestFilter{2, {}, {}});
    auto reply = submit(frames::make_request(2, 0, kSoftwareId, {}));
    EXPECT_EQ(code_of(std::move(reply)), ErrorCode::Success);
    EXPECT_EQ(peer->request_count(RequestFilter{2, {}, {}}) - before, 3u);
}

TEST_F(DeviceRetries, BusyForeverRunsOutOfAttempts) {
    start();
    probe();
    const RequestFilter request_feature{2, {}, {}};
    peer->inject_busy(1000, request_feature);
    for (const int retries : {0, 2}) {
        device->set_retry_policy(retries, 2, 3600);
        const auto before = peer->request_count(request_feature);
        EXPECT_EQ(code_of(submit(frames::make_request(2, 0, kSoftwareId, {}))),
                  ErrorCode::NoResponse);
        EXPECT_EQ(peer->request_count(request_feature) - before, std::size_t(retries + 1))
            << "sent once plus once per retry, with " << retries << " retries";
    }
}

TEST_F(DeviceRetries, SilenceIsBoundedByTheUnresponsiveThresholdHoweverHighItIs) {
    // Not probed: no pings, so every round sends the request itself.
    start();
    device->set_response_timeout(20);
    device->set_retry_policy(0, 25, 3600);
    const RequestFilter request_feature{2, {}, {}};
    const auto request = frames::make_request(2, 0, kSoftwareId, {});
    peer->inject_silence(24, request_feature);
    EXPECT_EQ(code_of(submit(request)), ErrorCode::Success);
    EXPECT_EQ(peer->request_count(request_feature), 25u);
    EXPECT_FALSE(device->is_unresponsive());
    // One silent send more than the threshold allows: the device is unresponsive.
    peer->inject_silence(26, request_feature);
    EXPECT_EQ(code_of(submit(request)), ErrorCode::NoResponse);
    EXPECT_EQ(peer->request_count(request_feature), 25u + 26u);
    EXPECT_TRUE(device->is_unresponsive());
}

TEST_F(DeviceRetries, SoftwareIdConflictMovesToTheLeastRecentlySeenId) {
    start();
    probe();
    // Another program answers with our software id on feature 2.
    transport->send_report(frames::make_foreign_reply(2, 1, kSoftwareId, {}));
    ASSERT_TRUE(transport->wait_idle());
    auto reply = get_in_time(submit(root_request(0x33)));
    EXPECT_EQ(device->software_id(), 15) << "never-seen ids count as oldest, ties to the higher";
    ASSERT_GE(reply.size(), 4u);
    EXPECT_EQ(reply[3] & 0x0F, 15);
}

TEST_F(DeviceRetries, ConflictLandingWhileARequestIsOnItsWayKeepsTheOldIdOffTheWire) {
    start();
    probe();
    // One answered request takes the ping that follows every probe.
    get_in_time(submit(root_request(0)));
    host->set_config_value(portix::ConfigItem::InterprocessWriteLock, true);
    // Another program transmits to the device: it holds the cross-process lock.
    OtherProgramsLock other_program;
    ASSERT_TRUE(other_program.held());
    auto sent = reported_sent(root_request(0x33));
    auto reply = submit(root_request(0x33));
    // Our request is on its way: past its admission, waiting for the lock.
    const bool on_its_way = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // Meanwhile the other program's reply carries our software id.
    transport->send_report(frames::make_foreign_reply(2, 1, kSoftwareId, {}));
    ASSERT_TRUE(transport->wait_idle());
    other_program.let_go();
    ASSERT_TRUE(on_its_way);

    const auto answer = get_in_time(reply);
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(answer[3] & 0x0F, 15) << "answered under the newly chosen id";
    for (const auto& frame : peer->received_frames()) {
        if (frame.size() > 6 && frame[2] == 0x00 && frame[6] == 0x33) {
            EXPECT_NE(frame[3] & 0x0F, kSoftwareId) << "went out with the conflicting id";
        }
    }
}

TEST_F(DeviceRetries, PeerThatKeepsUsingOurSoftwareIdCannotKeepTheLoopGoing) {
    start();
    probe();
    device->set_response_timeout(50);
    // Every frame we write is followed by a foreign reply that carries the same
    // software id, so each ping sees a conflict again.
    transport->set_before_reply([](const Bytes& frame) {
        return std::vector<Bytes>{frames::make_foreign_reply(2, 1, frame.at(3) & 0x0F, {})};
    });
    // This one gets through: the conflict is only seen while it is on its way.
    EXPECT_EQ(code_of(submit(root_request(1))), ErrorCode::Success);
    EXPECT_EQ(code_of(submit(root_request(2))), ErrorCode::NoResponse);
}

TEST_F(DeviceRetries, FirmwareChangeFailsTheRequestAndIsAnnounced) {
    start();
    probe();
    ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
    const auto before = device->firmware_string();
    auto firmware = peer->firmware();
    for (auto& entity : firmware.entities) {
        entity.version = 0x0999;
    }
    peer->set_firmware(firmware);
    auto connects = record_connects();
    // Every examination arms the firmware check before its empty request.
    EXPECT_EQ(code_of(device->examine_configuration_async()), ErrorCode::FwVersionChanged);
    EXPECT_TRUE(eventually([&] { return connects->has("firmware changed"); }));
    EXPECT_EQ(device->feature_table().protocol(), 0) << "the full forget cleared the table";
    // The next lookup runs against the new firmware.
    EXPECT_TRUE(get_in_time(device->feature_by_id_async(0x0001, 3)));
    EXPECT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
    EXPECT_NE(device->firmware_string(), before);
}

TEST_F(DeviceRetries, AtMostThreeHardwareResetsWithinFiveMinutes) {
    SimulatedTransport::Options options;
    options.protocol_family = 2; // Arbalest: reset threshold 5, unresponsive threshold 7
    peer->set_protocol(ffbtest::SimulatedVxpDevice::Protocol::Arbalest);
    start(options);
    probe(4);
    transport->set_hardware_reset_result(true);
    transport->set_swallow_frames(true);
    device->set_response_timeout(20);
    EXPECT_EQ(code_of(submit(root_request(1))), ErrorCode::NoResponse);
    host->sync();
    // Silent counts 5, 6, 7 and 8 each ask for a reset; the fourth is refused.
    EXPECT_EQ(transport->hardware_reset_count(), 3);
}

// A receiver that is the transport's bus: a device with a product id.
class ReceiverBus : public ffbtest::FakeDevice, public portix::IHardwareBus {
public:
    explicit ReceiverBus(int product_id) : FakeDevice(options(product_id)) {}
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override { return {}; }

private:
    static Options options(int product_id) {
        Options o;
        o.product_id = product_id;
        return o;
    }
};

struct ReceiverCase {
    int receiver_product_id;
    bool buffers;
};

// A device behind a receiver (connection type 1) with option 9 on. Only behind the
// receiver model that buffers responses does a late reply switch the device into
// buffered-response mode.
class BufferedResponses : public DeviceRetries, public ::testing::WithParamInterface<ReceiverCase> {
protected:
    void SetUp() override {
        receiver = std::make_shared<ReceiverBus>(GetParam().receiver_product_id);
        host->set_config_value(portix::ConfigItem::ReceiverReportQuirk, true);
        SimulatedTransport::Options options;
        options.connection_type = 1;
        options.bus = receiver;
        start(options);
        probe();
        ASSERT_TRUE(eventually([&] { return !device->firmware_string().empty(); }));
        // One answered request takes the ping that follows the probe.
        get_in_time(submit(root_request(0)));
    }

    std::shared_ptr<ReceiverBus> receiver;
};

TEST_P(BufferedResponses, LateReplyDuringTheNextTimeoutSwitchesToPingAndFlush) {
    const auto request_a = frames::make_request(5, 0, kSoftwareId, {});
    const auto request_b = frames::make_request(6, 0, kSoftwareId, {});
    peer->inject_silence(1, RequestFilter::at_index(5));
    peer->inject_silence(1, RequestFilter::at_index(6));
    device->set_response_timeout(50);
    EXPECT_EQ(code_of(submit(request_a, 0, portix::kOptionNoRetry)), ErrorCode::NoResponse);
    // A's reply comes while B waits for its own, which never comes.
    device->set_response_timeout(1500);
    const auto before_b = transport->written().size();
    auto b = submit(request_b, 0, portix::kOptionNoRetry);
    ASSERT_TRUE(eventually([&] { return transport->written().size() > before_b; }));
    transport->send_report(frames::make_reply(request_a, {}));
    EXPECT_EQ(code_of(std::move(b)), ErrorCode::NoResponse);

    const auto sentry = host->sentry_events();
    const auto detected = std::find_if(sentry.begin(), sentry.end(), [](const auto& e) {
        return e.text == "buffered response detected with timeout";
    });
    ASSERT_EQ(detected != sentry.end(), GetParam().buffers);

    device->set_response_timeout(1500);
    const auto before_c = transport->written().size();
    const auto request_c = root_request(0x77);
    EXPECT_EQ(code_of(submit(request_c)), ErrorCode::Success);
    const Bytes flush{0x00, 0x00, 0x00, 0x1C, 0x00, 0x00, 0x00};
    if (!GetParam().buffers) {
        host->sync();
        const auto written = transport->written();
        ASSERT_EQ(written.size() - before_c, 1u);
        EXPECT_EQ(written.back(), request_c);
        return;
    }
    EXPECT_EQ(detected->severity, 3);
    EXPECT_EQ(detected->category, 3);
    EXPECT_TRUE(detected->flagged);
    // The flush after C is not waited for.
    ASSERT_TRUE(eventually([&] { return transport->written().size() >= before_c + 4; }));
    const auto written = transport->written();
    ASSERT_EQ(written.size() - before_c, 4u);
    // A ping (root function 1 with our software id), then C, each followed by a flush.
    EXPECT_EQ(Bytes(written[before_c].begin(), written[before_c].begin() + 4),
              (Bytes{0x10, 0xFF, 0x00, 0x1C}));
    EXPECT_EQ(written[before_c + 1], flush);
    EXPECT_EQ(written[before_c + 2], request_c);
    EXPECT_EQ(written[before_c + 3], flush);
}

INSTANTIATE_TEST_SUITE_P(Receivers, BufferedResponses,
                         ::testing::Values(ReceiverCase{0xAB10, true}, ReceiverCase{0xAB11, false}),
                         [](const auto& info) {
                             return info.param.buffers ? std::string("BufferingModel")
                                                       : std::string("OtherModel");
                         });

TEST(HardwareResetLimit, ThreeResetsWithinFiveWholeMinutes) {
    constexpr std::int64_t minute = 60LL * 1'000'000'000;
    portix::HardwareResetLimit limit;
    int calls = 0;
    const auto reset = [&] {
        ++calls;
        return true;
    };
    limit.reset_if_allowed(0, reset);
    limit.reset_if_allowed(1 * minute, reset);
    limit.reset_if_allowed(2 * minute, reset);
    limit.reset_if_allowed(5 * minute - 1, reset); // the first is 4 whole minutes old
    EXPECT_EQ(calls, 3);
    limit.reset_if_allowed(5 * minute, reset); // now it has aged out
    EXPECT_EQ(calls, 4);
    limit.reset_if_allowed(5 * minute + 1, reset);
    EXPECT_EQ(calls, 4);
}

TEST(HardwareResetLimit, RefusedResetIsNotCounted) {
    portix::HardwareResetLimit limit;
    int calls = 0;
    for (int i = 0; i < 5; ++i) {
        limit.reset_if_allowed(i, [&] {
            ++calls;
            return false;
        });
    }
    limit.reset_if_allowed(10, [&] {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 6);
}

} // namespace
} // namespace ffbtest::device
