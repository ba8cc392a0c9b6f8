// Where a device's frames are written from and in which order: two devices on
// one manager, whose internal job queue (one worker) they share.

#include "device/HardwareResetLimit.hpp"
#include "tests/portix/device/DeviceHarness.hpp"

#include <set>
#include <thread>

namespace ffbtest::device {
namespace {

namespace frames = ffbtest::frames;

// A simulated transport whose write call itself can stall its caller, and
// which notes which threads wrote and how many frames had gone out when each
// hardware reset came.
class GatedTransport : public ffbtest::SimulatedTransport {
public:
    using SimulatedTransport::SimulatedTransport;

    portix::future<void> write_async(std::vector<portix::Byte> report, bool blocking,
                                     portix::DeviceInterface channel) override {
        {
            std::unique_lock lock(gate_mutex_);
            writers_.insert(std::this_thread::get_id());
            ++stalled_;
            gate_condition_.notify_all();
            // At most kWaitLimit: a test that failed before letting go still ends.
            wait_within_limit(gate_condition_, lock, [&] { return !held_; });
            --stalled_;
        }
        return SimulatedTransport::write_async(std::move(report), blocking, channel);
    }

    bool hardware_reset() override {
        {
            std::lock_guard lock(gate_mutex_);
            frames_before_resets_.push_back(written().size());
        }
        return SimulatedTransport::hardware_reset();
    }

    void hold(bool held) {
        {
            std::lock_guard lock(gate_mutex_);
            held_ = held;
        }
        gate_condition_.notify_all();
    }
    // Waits until `n` writers are stalled at the gate; false after a generous bound.
    bool wait_stalled(int n) {
        std::unique_lock lock(gate_mutex_);
        return gate_condition_.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return stalled_ == n; });
    }
    std::set<std::thread::id> writers() const {
        std::lock_guard lock(gate_mutex_);
        return writers_;
    }
    void forget_writers() {
        std::lock_guard lock(gate_mutex_);
        writers_.clear();
    }
    std::vector<std::size_t> frames_before_resets() const {
        std::lock_guard lock(gate_mutex_);
        return frames_before_resets_;
    }

private:
    mutable std::mutex gate_mutex_; // guards the fields below
    std::condition_variable gate_condition_;
    bool held_ = false;
    int stalled_ = 0;
    std::set<std::thread::id> writers_;
    std::vector<std::size_t> frames_before_resets_;
};

// Holds the manager's one worker until released, like a long job of another device.
class QueueBlocker {
public:
    explicit QueueBlocker(FakeDeviceManager& host) {
        host.job_queue()
            .async(
                [state = state_] {
                    std::unique_lock lock(state->mutex);
                    state->running = true;
                    state->condition.notify_all();
                    wait_within_limit(state->condition, lock, [&] { return state->released; });
                },
                "blocker")
            .ignore();
        std::unique_lock lock(state_->mutex);
        EXPECT_TRUE(wait_within_limit(state_->condition, lock, [&] { return state_->running; }))
            << "the manager's worker never took up the blocker";
    }
    ~QueueBlocker() { release(); }
    void release() {
        {
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->condition.notify_all();
    }

private:
    // Shared with the job, which may still be waking when the blocker is gone.
    struct State {
        std::mutex mutex; // guards both flags
        std::condition_variable condition;
        bool running = false;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct Wheel {
    std::shared_ptr<ffbtest::SimulatedVxpDevice> peer =
        std::make_shared<ffbtest::SimulatedVxpDevice>();
    std::shared_ptr<GatedTransport> transport;
    std::shared_ptr<portix::Device> device;
};

class DeviceFrameWrites : public ::testing::Test {
protected:
    static constexpr int kSoftwareId = 12;

    void SetUp() override { host->set_software_id(kSoftwareId); }

    void TearDown() override {
        for (auto* wheel : {&a, &b}) {
            if (wheel->transport) {
                wheel->transport->hold(false);
            }
            if (wheel->device) {
                wheel->device->close();
            }
            wheel->device.reset();
        }
        host->sync();
    }

    void open(Wheel& wheel, const std::string& id, int connection_type = 0,
              int protocol_family = 1) {
        ffbtest::SimulatedTransport::Options options;
        options.id = id;
        options.connection_type = connection_type;
        options.protocol_family = protocol_family;
        wheel.transport = std::make_shared<GatedTransport>(wheel.peer, options);
        wheel.device = portix::Device::create(host, wheel.transport, false);
        wheel.device->init(nullptr);
        wheel.device->set_response_timeout(1000);
        // The first frame sets the device up, on the manager's worker.
        ASSERT_EQ(code_of(request(wheel, 0)), ErrorCode::Success);
    }

    // A root request carrying `marker` as its last parameter byte.
    static portix::future<std::vector<portix::Byte>> request(Wheel& wheel, std::uint8_t marker) {
        return wheel.device->request_async(frames::make_request(0, 1, kSoftwareId, {0, 0, marker}),
                                           0, {}, {}, 0, 0);
    }

    // The markers of the frames the peer received, in order.
    static std::vector<int> markers(const Wheel& wheel) {
        std::vector<int> out;
        for (const auto& frame : wheel.peer->received_frames()) {
            out.push_back(frame.size() > 6 ? frame[6] : -1);
        }
        return out;
    }

    std::thread::id worker_thread() {
        std::thread::id id;
        get_in_time(
            host->job_queue().async([&id] { id = std::this_thread::get_id(); }, "which thread"));
        return id;
    }

    std::shared_ptr<FakeDeviceManager> host = std::make_shared<FakeDeviceManager>();
    Wheel a;
    Wheel b;
};

TEST_F(DeviceFrameWrites, StalledWriteOfOneDeviceDoesNotDelayAnother) {
    open(a, "\\\\?\\hid#vid_2e4b&pid_1a01#a");
    open(b, "\\\\?\\hid#vid_2e4b&pid_1a01#b");

    a.transport->hold(true);
    std::vector<portix::future<std::vector<portix::Byte>>> of_a;
    for (std::uint8_t marker = 1; marker <= 3; ++marker) {
        of_a.push_back(request(a, marker));
    }
    ASSERT_TRUE(a.transport->wait_stalled(1));

    std::vector<portix::future<std::vector<portix::Byte>>> of_b;
    for (std::uint8_t marker = 11; marker <= 14; ++marker) {
        of_b.push_back(request(b, marker));
    }
    for (auto& reply : of_b) {
        EXPECT_EQ(settled(std::move(reply), std::chrono::seconds(5)), ErrorCode::Success)
            << "device b waited for device a's stalled write";
    }
    EXPECT_EQ(markers(b), (std::vector<int>{0, 11, 12, 13, 14}));

    a.transport->hold(false);
    for (auto& reply : of_a) {
        EXPECT_EQ(settled(std::move(reply)), ErrorCode::Success);
    }
    EXPECT_EQ(markers(a), (std::vector<int>{0, 1, 2, 3}));
}

// A device whose transport carries other devices' frames too, or that writes
// through a parent device, leaves its writes to the manager's one worker,
// which keeps the writers of a shared transport apart.
struct WriterCase {
    const char* name;
    int connection_type;
    bool on_the_worker;
};

class FrameWriter : public DeviceFrameWrites, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(FrameWriter, SetUpDeviceWritesFromItsOwnThreadUnlessItSharesItsTransport) {
    open(a, "\\\\?\\hid#vid_2e4b&pid_1a01#a", GetParam().connection_type);
    const auto worker = worker_thread();
    a.transport->forget_writers();
    ASSERT_EQ(code_of(request(a, 1)), ErrorCode::Success);
    const auto writers = a.transport->writers();
    ASSERT_EQ(writers.size(), 1u);
    EXPECT_EQ(*writers.begin() == worker, GetParam().on_the_worker);
}

INSTANTIATE_TEST_SUITE_P(ByConnection, FrameWriter,
                         ::testing::Values(WriterCase{"usb", 0, false},
                                           WriterCase{"bluetooth", 2, false},
                                           WriterCase{"behind_receiver", 1, true},
                                           WriterCase{"accessory", 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A second-family device asks for a hardware reset when a write times out.
// The reset job waits on the busy worker; the device's next frame must not
// pass it, whether the failed write was a request's or a direct one.
struct ResetCase {
    const char* name;
    bool direct;
};

class ResetBeforeNextFrame : public DeviceFrameWrites,
                             public ::testing::WithParamInterface<ResetCase> {
protected:
    // Resets are limited per process: earlier tests must not have used them up.
    ResetBeforeNextFrame() { portix::HardwareResetLimit::process().clear(); }
};

TEST_P(ResetBeforeNextFrame, HardwareResetAfterAFailedWriteGoesOutBeforeTheNextFrame) {
    open(a, "\\\\?\\hid#vid_2e4b&pid_1a01#a", 0, 2);
    a.transport->inject_write_failure(ErrorCode::WriteTimeout, 1);
    QueueBlocker blocker(*host);
    portix::future<std::vector<portix::Byte>> reply;
    if (GetParam().direct) {
        EXPECT_EQ(settled(a.device->send_monitored_async(
                      frames::make_request(0, 1, kSoftwareId, {0, 0, 9}), true)),
                  ErrorCode::WriteTimeout);
        reply = request(a, 1);
    } else {
        // Its first write fails; the retry comes after a back-off.
        reply = request(a, 1);
        ASSERT_TRUE(eventually([&] { return a.transport->written().size() == 2; }));
    }
    // Give a frame that wrongly passes the reset the time to go out.
    eventually([&] { return a.transport->written().size() > 2; }, std::chrono::seconds(2));
    blocker.release();

    EXPECT_EQ(settled(std::move(reply)), ErrorCode::Success);
    EXPECT_EQ(a.transport->frames_before_resets(), (std::vector<std::size_t>{2}))
        << "the next frame was written before the reset";
    EXPECT_EQ(markers(a), (std::vector<int>{0, 1}));
}

INSTANTIATE_TEST_SUITE_P(ByFailedWrite, ResetBeforeNextFrame,
                         ::testing::Values(ResetCase{"request", false}, ResetCase{"direct", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The wait for a transmission's last write and its reply.
class WriteAndReplyWait : public DeviceHarness {};

TEST_F(WriteAndReplyWait, FailedWriteEndsTheWaitWithoutWaitingForAReply) {
    start();
    device->set_response_timeout(60000);
    ASSERT_EQ(code_of(submit(root_request(1))), ErrorCode::Success);
    transport->inject_write_failure(ErrorCode::WriteError, 1, 5);
    EXPECT_EQ(settled(submit(root_request(2), 0, portix::kOptionNoRetry)), ErrorCode::WriteError);
}

TEST_F(WriteAndReplyWait, ReplyTimeoutCountsFromTheWritesConfirmation) {
    // The write is confirmed after 500 ms and the reply follows 500 ms later:
    // inside the 700 ms time-out counted from the confirmation, though not
    // from the start of the transmission.
    ffbtest::SimulatedTransport::Options options;
    options.frame_latency = std::chrono::milliseconds(500);
    start(options);
    device->set_response_timeout(700);
    EXPECT_EQ(settled(submit(root_request(1), 0, portix::kOptionNoRetry)), ErrorCode::Success);
}

} // namespace
} // namespace ffbtest::device
