// The request queue, the write thread and one transmission.

#include "tests/common/BoundedThread.hpp"
#include "tests/portix/device/DeviceHarness.hpp"

#include "core/interprocess_mutex_platform.hpp"
#include "core/make_ready_future.hpp"
#include "device/IRequestTransmitterHost.hpp"
#include "device/RequestChannel.hpp"
#include "device/RequestTransmitter.hpp"

#include <deque>

namespace ffbtest::device {
namespace {

using ffbtest::RequestFilter;
namespace frames = ffbtest::frames;

class DeviceRequests : public DeviceHarness {
protected:
    void SetUp() override { start(); }

    // Keeps the write thread busy with one request to feature index 9 that the peer
    // never answers, until the response time-out; returns once it was written.
    portix::future<std::vector<portix::Byte>> block_write_thread() {
        peer->inject_silence(1, RequestFilter{9, {}, {}});
        device->set_response_timeout(1500);
        auto blocker =
            submit(frames::make_request(9, 0, kSoftwareId, {}), 0, portix::kOptionNoRetry);
        EXPECT_TRUE(eventually([&] { return transport->written().size() == 1; }));
        return blocker;
    }

    // The parameter byte 4 of every frame the peer received after the first.
    std::vector<int> markers_after_blocker() const {
        std::vector<int> markers;
        const auto frames_seen = peer->received_frames();
        for (std::size_t i = 1; i < frames_seen.size(); ++i) {
            markers.push_back(frames_seen[i].size() > 6 ? frames_seen[i][6] : -1);
        }
        return markers;
    }
};

TEST_F(DeviceRequests, RoundTripThroughTheWriteThread) {
    auto reply = get_in_time(submit(root_request(0x5A)));
    ASSERT_GE(reply.size(), 7u);
    // [report id, device index, feature index, function | software id, payload...]
    EXPECT_EQ(reply[2], 0x00);
    EXPECT_EQ(reply[3], 0x1C);
    EXPECT_EQ(reply[6], 0x5A) << "the peer echoes the marker byte";
    ASSERT_EQ(peer->received_frames().size(), 1u);
    EXPECT_EQ(peer->received_frames()[0], root_request(0x5A));
}

TEST_F(DeviceRequests, TransportDownRefusesUncachedRequestsButTheCacheStillAnswers) {
    // A cacheable answer first, while the device is reachable.
    const auto cached = get_in_time(submit(root_request(0x11), 1));
    transport->raise_fast_disconnect();
    ASSERT_TRUE(
        eventually([&] { return code_of(submit(root_request(0x22))) == ErrorCode::NotConnected; }));
    EXPECT_EQ(get_in_time(submit(root_request(0x11), 1)), cached);
    EXPECT_EQ(peer->received_frames().size(), 1u) << "the cache answered without I/O";
}

TEST_F(DeviceRequests, NoReplyWithinTheTimeoutIsNoResponse) {
    transport->set_swallow_frames(true);
    device->set_response_timeout(50);
    EXPECT_EQ(code_of(submit(root_request(1), 0, portix::kOptionNoRetry)), ErrorCode::NoResponse);
    // The retry loop ends too: the interval cap 0 keeps the device out of the
    // unresponsive state.
    device->set_retry_policy(9, 2, 0);
    EXPECT_EQ(code_of(submit(root_request(2))), ErrorCode::NoResponse);
    EXPECT_FALSE(device->is_unresponsive());
}

TEST_F(DeviceRequests, ReplyAfterItsRequestTimedOutIsUnmatched) {
    auto reports = std::make_shared<ReportRecorder>();
    reports->subscribe(std::shared_ptr<portix::Producer<portix::IIDevice::Report>>(device),
                       portix::weak_executor(portix::immediate_executor(), reports));
    transport->set_swallow_frames(true);
    device->set_response_timeout(50);
    const auto request = root_request(0x5A);
    EXPECT_EQ(settled(submit(request, 0, portix::kOptionNoRetry)), ErrorCode::NoResponse);
    // The reply comes late, with no other request pending: it answers nothing any more.
    transport->send_report(frames::make_reply(request, {0x00, 0x00, 0x5A}));
    ASSERT_TRUE(transport->wait_idle());
    EXPECT_EQ(reports->types(), std::vector{portix::IIDevice::Unmatched})
        << "not published as the response of the request that timed out";
}

TEST_F(DeviceRequests, TransportGoingAwayEndsTheReplyWaitAtOnce) {
    transport->set_swallow_frames(true);
    // Far beyond the bound below: only the transport's going away can end the wait in time.
    device->set_response_timeout(30000);
    auto waiting = submit(root_request(1), 0, portix::kOptionNoRetry);
    ASSERT_TRUE(eventually([&] { return transport->written().size() == 1; }));
    transport->raise_fast_disconnect();
    EXPECT_EQ(settled(std::move(waiting), std::chrono::seconds(3)), ErrorCode::NotConnected)
        << "the reply wait was not woken when the transport went away";
}

TEST_F(DeviceRequests, CancelPendingAbandonsTheWaitingAndEveryLaterTransmission) {
    transport->set_swallow_frames(true);
    device->set_response_timeout(10000);
    auto waiting = submit(root_request(1));
    ASSERT_TRUE(eventually([&] { return transport->written().size() == 1; }));
    device->cancel_pending();
    EXPECT_EQ(code_of(std::move(waiting)), ErrorCode::Abandoned);
    EXPECT_EQ(code_of(submit(root_request(2))), ErrorCode::Abandoned);
}

TEST_F(DeviceRequests, SupersedingRequestCancelsEquivalentsAndTheFirstTakesTheNewestBytes) {
    auto blocker = block_write_thread();
    const auto equivalent = [](std::uint8_t marker) {
        return frames::make_request(3, 2, kSoftwareId, {0, 0, marker});
    };
    auto other = submit(frames::make_request(0, 1, kSoftwareId, {0, 0, 0x01}));
    auto first = submit(equivalent(0x10));
    auto second = submit(equivalent(0x20));
    auto third = submit(equivalent(0x30));
    auto newest = submit(equivalent(0x40), 0, 0, [](const Bytes&, const Bytes&) { return true; });
    EXPECT_EQ(code_of(std::move(second)), ErrorCode::RequestCancelled);
    EXPECT_EQ(code_of(std::move(third)), ErrorCode::RequestCancelled);
    code_of(std::move(blocker));
    code_of(std::move(other));
    code_of(std::move(first));
    code_of(std::move(newest));
    EXPECT_EQ(markers_after_blocker(), (std::vector<int>{0x01, 0x40, 0x40}));
}

TEST_F(DeviceRequests, SupersededRequestAtTheQueueFrontStillTakesTheNewBytes) {
    auto blocker = block_write_thread();
    auto queued = submit(frames::make_request(3, 2, kSoftwareId, {0, 0, 0x10}));
    auto newer = submit(frames::make_request(3, 2, kSoftwareId, {0, 0, 0x20}), 0, 0,
                        [](const Bytes&, const Bytes&) { return true; });
    code_of(std::move(blocker));
    code_of(std::move(queued));
    code_of(std::move(newer));
    EXPECT_EQ(markers_after_blocker(), (std::vector<int>{0x20, 0x20}));
}

TEST_F(DeviceRequests, HigherPriorityRequestsGoFirstInSubmissionOrder) {
    auto blocker = block_write_thread();
    std::vector<portix::future<std::vector<portix::Byte>>> replies;
    const std::pair<int, std::uint8_t> submissions[] = {{0, 1}, {5, 2}, {5, 3}, {0, 4}, {9, 5}};
    for (const auto& [priority, marker] : submissions) {
        replies.push_back(submit(root_request(marker), 0, 0, {}, priority));
    }
    code_of(std::move(blocker));
    for (auto& reply : replies) {
        EXPECT_EQ(code_of(std::move(reply)), ErrorCode::Success);
    }
    EXPECT_EQ(markers_after_blocker(), (std::vector<int>{5, 2, 3, 1, 4}));
}

TEST_F(DeviceRequests, CloseFailsQueuedRequestsWithDeviceRemoved) {
    auto blocker = block_write_thread();
    auto queued1 = submit(root_request(1));
    auto queued2 = submit(root_request(2));
    device->close();
    EXPECT_EQ(code_of(std::move(queued1)), ErrorCode::DeviceRemoved);
    EXPECT_EQ(code_of(std::move(queued2)), ErrorCode::DeviceRemoved);
    EXPECT_NE(code_of(std::move(blocker)), ErrorCode::Success);
    EXPECT_EQ(code_of(submit(root_request(3))), ErrorCode::DeviceRemoved);
}

TEST_F(DeviceRequests, LastReleaseOnTheWriteThreadLeavesTheThreadSafe) {
    // Held behind a blocker, so the continuation is attached before the reply
    // can complete (it would otherwise run here, on the caller's thread).
    auto blocker = block_write_thread();
    auto reply = submit(root_request(1));
    reply.via(portix::immediate_executor());
    std::shared_ptr<portix::Device> last = std::move(device);
    std::promise<std::thread::id> released;
    auto done = reply.then(
        [&last, &released](portix::future<std::vector<portix::Byte>> f) {
            f.get();
            // The continuation runs on the write thread, which completed the request.
            last.reset();
            released.set_value(std::this_thread::get_id());
        },
        "release the device");
    auto released_on = released.get_future();
    if (released_on.wait_for(kWaitLimit) != std::future_status::ready) {
        // The continuation holds this test's locals.
        end_stuck_test("the continuation that releases the device did not run");
    }
    const auto thread = released_on.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_EQ(code_of(std::move(done)), ErrorCode::Success);
    EXPECT_NE(code_of(std::move(blocker)), ErrorCode::Success);
}

TEST_F(DeviceRequests, ShortRequestsBypassTheCache) {
    device->set_response_timeout(30);
    EXPECT_EQ(code_of(submit({0x10, 0xFF}, 1, portix::kOptionNoRetry)), ErrorCode::NoResponse);
    EXPECT_EQ(transport->written().size(), 1u) << "sent, not looked up";
}

TEST_F(DeviceRequests, OptionNoResponseCompletesOnceWritten) {
    transport->set_swallow_frames(true);
    EXPECT_TRUE(get_in_time(submit(root_request(1), 0, portix::kOptionNoResponse)).empty());
}

TEST_F(DeviceRequests, WriteFailureIsTheRequestsError) {
    transport->inject_write_failure(ErrorCode::WriteError, 1, 5);
    EXPECT_EQ(code_of(submit(root_request(1), 0, portix::kOptionNoRetry)), ErrorCode::WriteError);
}

// Whether some other thread (or process) owns the named mutex right now: a wait
// that does not block, released again when it got the mutex.
bool owned_elsewhere(const std::string& name) {
    namespace platform = portix::interprocess_mutex_platform;
    void* handle = platform::create(name);
    const auto result = platform::wait(handle, 0);
    if (result != platform::wait_result::timeout) {
        platform::release(handle);
    }
    platform::close(handle);
    return result == platform::wait_result::timeout;
}

TEST_F(DeviceRequests, CrossProcessLockGuardsEveryTransmissionWhileItsOptionIsOn) {
    // The transport's id \\?\hid#vid_2e4b&pid_1a01#sim with slashes for backslashes.
    const std::string name = "norv.vxp://?/hid#vid_2e4b&pid_1a01#sim";
    struct Seen {
        std::mutex mutex;
        std::vector<bool> owned;
    };
    auto seen = std::make_shared<Seen>();
    // Runs on the transport's thread while the frame is with the device and the
    // write thread waits for the reply.
    transport->set_before_reply([seen, name](const Bytes&) {
        const bool owned = owned_elsewhere(name);
        std::lock_guard lock(seen->mutex);
        seen->owned.push_back(owned);
        return std::vector<Bytes>{};
    });
    host->set_config_value(portix::ConfigItem::InterprocessWriteLock, true);
    EXPECT_EQ(code_of(submit(root_request(1))), ErrorCode::Success);
    EXPECT_FALSE(owned_elsewhere(name)) << "released once the transmission ended";
    EXPECT_EQ(code_of(submit(root_request(2))), ErrorCode::Success);
    host->set_config_value(portix::ConfigItem::InterprocessWriteLock, false);
    EXPECT_EQ(code_of(submit(root_request(3))), ErrorCode::Success);
    transport->set_before_reply({});
    std::lock_guard lock(seen->mutex);
    EXPECT_EQ(seen->owned, (std::vector<bool>{true, true, false}));
}

TEST_F(DeviceRequests, CloseEndsAWaitForTheCrossProcessLock) {
    host->set_config_value(portix::ConfigItem::InterprocessWriteLock, true);
    // Another program holds the device's lock and does not let go.
    OtherProgramsLock other_program;
    ASSERT_TRUE(other_program.held());
    auto sent = reported_sent(root_request(1));
    auto request = submit(root_request(1), 0, portix::kOptionNoRetry);
    const bool waiting = sent.wait_for(std::chrono::seconds(20)) == std::future_status::ready;

    BoundedThread closing([this] { device->close(); }, "the close");
    const bool closed_in_time = closing.ends_within(std::chrono::seconds(5));
    // Let go either way, so that a failing run still ends.
    other_program.let_go();
    closing.join();
    ASSERT_TRUE(waiting);
    EXPECT_TRUE(closed_in_time) << "the close waited for the other program's lock";
    EXPECT_EQ(settled(std::move(request)), ErrorCode::DeviceRemoved);
    EXPECT_TRUE(transport->written().empty());
}

// The device as a transmission of its own sees it: its transport goes down once,
// at the first look after the transmission was reported sent, and is back at
// every later one. It records the frames written and the failures reported.
class TransportBackWithinTheLockWait : public portix::IRequestTransmitterHost {
public:
    portix::TransmitConditions transmit_conditions() override {
        portix::TransmitConditions conditions;
        conditions.transport_down = sent_.load() && !seen_down_.exchange(true);
        return conditions;
    }
    bool interprocess_lock_wanted() override { return true; }
    portix::future<void> write_on_jobqueue(std::vector<portix::Byte> frame, bool, int) override {
        std::lock_guard lock(record_mutex_);
        written_.push_back(std::move(frame));
        return portix::make_ready_future<void>();
    }
    void report_command_sent(const std::vector<portix::Byte>&) override { sent_.store(true); }
    void report_command_failed(unsigned code, unsigned) override {
        std::lock_guard lock(record_mutex_);
        failures_.push_back(ErrorCode(code));
    }
    void report_command_failed_from_last_error() override {}
    void publish_response(const std::vector<portix::Byte>&, unsigned) override {}
    void buffered_response_detected() override {}

    std::vector<Bytes> written() {
        std::lock_guard lock(record_mutex_);
        return written_;
    }
    std::vector<ErrorCode> failures() {
        std::lock_guard lock(record_mutex_);
        return failures_;
    }

private:
    std::atomic<bool> sent_{false};
    std::atomic<bool> seen_down_{false};
    std::mutex record_mutex_; // guards the two records
    std::vector<Bytes> written_;
    std::vector<ErrorCode> failures_;
};

TEST(RequestTransmitter, AWaitForTheCrossProcessLockGivenUpRefusesTheTransmission) {
    auto host = std::make_shared<TransportBackWithinTheLockWait>();
    auto transport =
        ffbtest::SimulatedTransport::create(std::make_shared<ffbtest::SimulatedVxpDevice>(), {});
    auto channel = std::make_shared<portix::RequestChannel>();
    portix::RequestTransmitter transmitter(*host, transport, *channel, 1, false);
    transmitter.set_response_timeout(50);
    const auto request = std::make_shared<portix::DeviceRequest>(
        ffbtest::frames::make_request(0, 1, 12, {0, 0, 1}), 0, std::vector<std::uint32_t>{}, 3,
        portix::kOptionNoRetry);

    // Another program holds the lock: the wait looks at the device, sees the
    // transport down and gives up; by the look under the request lock it is back.
    OtherProgramsLock other_program;
    ASSERT_TRUE(other_program.held());
    BoundedThread transmitting([&] { transmitter.transmit(request); }, "the transmission");
    const bool ended = transmitting.ends_within(kWaitLimit);
    // Let go either way, so that a failing run still ends.
    other_program.let_go();
    transmitting.join();
    ASSERT_TRUE(ended) << "the wait for the lock was not given up";

    EXPECT_EQ(host->failures(), std::vector{ErrorCode::NotConnected});
    EXPECT_TRUE(host->written().empty()) << "went out without the lock";
    auto outcome = request->response_future();
    portix::RequestChannel::complete_once(request);
    EXPECT_EQ(code_of(std::move(outcome)), ErrorCode::NotConnected);
}

// A fragmented VLP transfer of six fragments on a transport whose only VLP report
// kind (2) is 19 bytes long: 15 parameter bytes per fragment.
struct WindowCase {
    bool option_18;
    std::size_t in_flight;
};

class VlpFragmentWindow : public DeviceHarness, public ::testing::WithParamInterface<WindowCase> {
protected:
    using Byte = portix::Byte;
    static constexpr unsigned kVlpOptions = portix::kOptionFragmented | portix::kOptionNoRetry;

    void SetUp() override {
        host->set_config_value(portix::ConfigItem::FragmentWindow, GetParam().option_18);
        ffbtest::SimulatedTransport::Options options;
        options.report_lengths = {{1, 19}, {2, 19}};
        start(options);
    }

    // [0x13, 0xFF, index, function 1 | software id] and 90 parameter bytes 1..90.
    static Bytes six_fragment_request(std::uint8_t index) {
        Bytes request{0x13, 0xFF, index, Byte(0x10 | kSoftwareId)};
        for (int i = 1; i <= 90; ++i) {
            request.push_back(Byte(i));
        }
        return request;
    }
};

TEST_P(VlpFragmentWindow, UnacknowledgedTransferStopsAtTheWindow) {
    transport->set_swallow_frames(true);
    EXPECT_EQ(code_of(submit(six_fragment_request(3), 0, kVlpOptions)), ErrorCode::NoResponse);
    const auto written = transport->written();
    ASSERT_EQ(written.size(), GetParam().in_flight) << "fragments written without an ack";
    // Control bytes: always-set 0x20 | sequence, 0x80 on the first fragment.
    const portix::Byte controls[] = {0xA0, 0x21, 0x22, 0x23};
    for (std::size_t k = 0; k < written.size(); ++k) {
        ASSERT_EQ(written[k].size(), 20u);
        EXPECT_EQ(written[k][0], 0x13);
        EXPECT_EQ(written[k][4], controls[k]) << "fragment " << k;
        EXPECT_EQ(written[k][5], Byte(1 + 15 * k)) << "first parameter byte of fragment " << k;
    }
}

TEST_P(VlpFragmentWindow, AcknowledgedTransferSendsEveryFragmentInOrder) {
    peer->enable_vlp(19, 0);
    const auto index = peer->add_vlp_feature(0x1E00);
    peer->set_vlp_handler(0x1E00, [](const ffbtest::FeatureRequest&) {
        return ffbtest::FeatureReply::payload({0x5A});
    });
    device->set_response_timeout(2000);
    const auto request = six_fragment_request(index);
    EXPECT_EQ(code_of(submit(request, 0, kVlpOptions)), ErrorCode::Success);
    const auto requests = peer->received_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].params, Bytes(request.begin() + 4, request.end()));
    EXPECT_EQ(transport->written().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Option18, VlpFragmentWindow,
                         ::testing::Values(WindowCase{false, 1}, WindowCase{true, 4}),
                         [](const auto& info) {
                             return info.param.option_18 ? std::string("WindowOfFour")
                                                         : std::string("WindowOfOne");
                         });

// Calls back into the device from the thread that delivers the device's events:
// on the response report, or when a command failed.
class CallingBack : public portix::Subscriber<portix::IIDevice::Report>,
                    public portix::Subscriber<portix::IIDevice::CommandMonitor> {
public:
    explicit CallingBack(std::function<void()> action) : action_(std::move(action)) {}
    void onReport(const std::vector<portix::Byte>&, unsigned, unsigned,
                  portix::IIDevice::ReportType type) override {
        if (type == portix::IIDevice::Response) {
            act();
        }
    }
    void onCommandFailed(unsigned, unsigned) override { act(); }

private:
    void act() {
        if (!acted_.exchange(true)) {
            action_();
        }
    }
    std::function<void()> action_;
    std::atomic<bool> acted_{false};
};

struct CallBackCase {
    const char* name;
    void (*call)(portix::Device&);
    ErrorCode next_request;
};

const CallBackCase kCallBacks[] = {
    {"cancel_pending", [](portix::Device& d) { d.cancel_pending(); }, ErrorCode::Abandoned},
    {"close", [](portix::Device& d) { d.close(); }, ErrorCode::DeviceRemoved},
};

TEST_F(DeviceRequests, ResponseSubscriberCallingBackIntoTheDeviceHangsNothing) {
    for (const auto& c : kCallBacks) {
        SCOPED_TRACE(c.name);
        start();
        portix::Device* raw = device.get();
        auto subscriber = std::make_shared<CallingBack>([raw, &c] { c.call(*raw); });
        // Each delivery holds the subscriber: the close it starts may still run on the
        // transport's thread when this round drops it.
        subscriber->portix::Subscriber<portix::IIDevice::Report>::subscribe(
            std::shared_ptr<portix::Producer<portix::IIDevice::Report>>(device),
            portix::weak_executor(portix::immediate_executor(), subscriber));
        // The reply is routed on the transport's thread, where the subscriber runs.
        EXPECT_TRUE(settled(submit(root_request(1))).has_value());
        EXPECT_EQ(settled(submit(root_request(2))), c.next_request) << "the write thread goes on";
        device->close();
    }
}

TEST_F(DeviceRequests, CommandMonitorCallingBackIntoTheDeviceHangsNothing) {
    for (const auto& c : kCallBacks) {
        SCOPED_TRACE(c.name);
        start();
        portix::Device* raw = device.get();
        auto monitor = std::make_shared<CallingBack>([raw, &c] { c.call(*raw); });
        // Held by each delivery, like the report subscriber above.
        monitor->portix::Subscriber<portix::IIDevice::CommandMonitor>::subscribe(
            std::shared_ptr<portix::Producer<portix::IIDevice::CommandMonitor>>(device),
            portix::weak_executor(portix::immediate_executor(), monitor));
        transport->set_swallow_frames(true);
        device->set_response_timeout(10000);
        auto waiting = submit(root_request(1), 0, portix::kOptionNoRetry);
        ASSERT_TRUE(eventually([&] { return transport->written().size() == 1; }));
        // The waiting request fails with NotConnected on the write thread, which
        // tells the monitor there.
        transport->raise_fast_disconnect();
        EXPECT_TRUE(settled(std::move(waiting)).has_value());
        EXPECT_TRUE(settled(submit(root_request(2))).has_value()) << "the write thread goes on";
        device->close();
        transport->set_swallow_frames(false);
    }
}

TEST_F(DeviceRequests, RetryAfterACloseOnTheWriteThreadIsDeviceRemoved) {
    // The first attempt's failure is reported on the write thread, where the monitor closes
    // the device: the close has taken the transport down before the retry is transmitted.
    portix::Device* raw = device.get();
    auto monitor = std::make_shared<CallingBack>([raw] { raw->close(); });
    monitor->portix::Subscriber<portix::IIDevice::CommandMonitor>::subscribe(
        std::shared_ptr<portix::Producer<portix::IIDevice::CommandMonitor>>(device),
        portix::weak_executor(portix::immediate_executor(), monitor));
    transport->set_swallow_frames(true);
    device->set_response_timeout(50);
    EXPECT_EQ(settled(submit(root_request(1))), ErrorCode::DeviceRemoved)
        << "a closed device is removed, not merely disconnected";
}

// Keeps the manager's job queue busy, as a removal's close does, until released
// (or a generous bound passes).
class BusyJobQueue {
public:
    explicit BusyJobQueue(portix::executor queue) {
        queue.async([released = released_] { released.wait_for(std::chrono::seconds(30)); }, "busy")
            .ignore();
    }
    BusyJobQueue(const BusyJobQueue&) = delete;
    BusyJobQueue& operator=(const BusyJobQueue&) = delete;
    ~BusyJobQueue() { release(); }
    void release() {
        if (!released_once_.exchange(true)) {
            gate_.set_value();
        }
    }

private:
    std::promise<void> gate_;
    std::shared_future<void> released_{gate_.get_future().share()};
    std::atomic<bool> released_once_{false};
};

struct GoneCase {
    const char* name;
    int connection_type;
    void (*go)(portix::Device&, ffbtest::SimulatedTransport&);
    ErrorCode expected;
};

const GoneCase kGoneAfterAdmission[] = {
    // The close takes the device's set-up back, so the frame would go to the job queue.
    {"close", 0, [](portix::Device& d, ffbtest::SimulatedTransport&) { d.close(); },
     ErrorCode::DeviceRemoved},
    {"lost transport", 0,
     [](portix::Device&, ffbtest::SimulatedTransport& t) { t.raise_fast_disconnect(); },
     ErrorCode::NotConnected},
    // Behind a receiver every frame goes through the job queue.
    {"lost transport behind a receiver", 1,
     [](portix::Device&, ffbtest::SimulatedTransport& t) { t.raise_fast_disconnect(); },
     ErrorCode::NotConnected},
};

TEST_F(DeviceRequests, GoingAwayBetweenAdmissionAndResponseWindowEndsTheTransmissionAtOnce) {
    for (const auto& c : kGoneAfterAdmission) {
        SCOPED_TRACE(c.name);
        ffbtest::SimulatedTransport::Options options;
        options.connection_type = c.connection_type;
        start(options);
        ASSERT_EQ(settled(submit(root_request(1))), ErrorCode::Success) << "the device is set up";
        // Far beyond the bound below: only the going away can end the reply wait in time.
        device->set_response_timeout(30000);
        std::optional<BusyJobQueue> busy;
        portix::Device* raw = device.get();
        ffbtest::SimulatedTransport* wire = transport.get();
        auto monitor = std::make_shared<OnCommandSent>(root_request(2), [&] {
            busy.emplace(host->job_queue());
            c.go(*raw, *wire);
        });
        monitor->subscribe(
            std::shared_ptr<portix::Producer<portix::IIDevice::CommandMonitor>>(device),
            portix::weak_executor(portix::immediate_executor(), monitor));
        EXPECT_EQ(
            settled(submit(root_request(2), 0, portix::kOptionNoRetry), std::chrono::seconds(5)),
            c.expected)
            << "the reply wait outlived the going away";
        ASSERT_TRUE(busy.has_value()) << "the transmission was not reported sent";
        busy->release();
        device->close();
        host->sync();
        ASSERT_TRUE(transport->wait_idle());
        EXPECT_EQ(transport->written().size(), 1u) << "a frame went out after the going away";
    }
}

TEST_F(DeviceRequests, ConcurrentClosesJoinTheWriteThreadOnce) {
    for (int round = 0; round < 20; ++round) {
        start();
        ASSERT_EQ(settled(submit(root_request(1))), ErrorCode::Success) << "write thread running";
        std::atomic<bool> go{false};
        std::deque<BoundedThread> closers;
        for (int i = 0; i < 3; ++i) {
            closers.emplace_back(
                [&] {
                    while (!go.load()) {
                        std::this_thread::yield();
                    }
                    device->close();
                },
                "a closer");
        }
        go.store(true);
        for (auto& closer : closers) {
            closer.join();
        }
        EXPECT_EQ(settled(submit(root_request(2))), ErrorCode::DeviceRemoved);
    }
}

class WriteReportRecorder : public portix::Subscriber<portix::IIDevice::WriteReport> {
public:
    void onWriteReport(const std::vector<portix::Byte>&, ErrorCode, unsigned) override { ++count; }
    std::atomic<int> count{0};
};

TEST_F(DeviceRequests, OneWriteReportSubscriberLeavingDoesNotSilenceTheOthers) {
    auto first = std::make_shared<WriteReportRecorder>();
    auto second = std::make_shared<WriteReportRecorder>();
    std::shared_ptr<portix::Producer<portix::IIDevice::WriteReport>> producer = device;
    first->subscribe(producer, portix::immediate_executor());
    second->subscribe(producer, portix::immediate_executor());
    first->unsubscribe(producer);
    get_in_time(submit(root_request(1)));
    EXPECT_TRUE(eventually([&] { return second->count.load() == 1; }));
    second->unsubscribe(producer);
}

} // namespace
} // namespace ffbtest::device
