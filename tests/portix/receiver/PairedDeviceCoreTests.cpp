// The device core over a device paired to a receiver: the receiver it sits
// behind, its pairing records, the receiver's SP bit while it is configured,
// and the device's discovery through the receiver.

#include "BusFixture.hpp"

#include "core/PortixException.hpp"
#include "device/Device.hpp"
#include "features/framework/IFeature.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace ffbtest::receiver {
namespace {

// A record read on its way: whether its outcome is there, and the wait for it.
struct PendingRead {
    std::function<bool()> ready;
    std::function<void()> get;
};
template <class T>
PendingRead pending(portix::future<T> f) {
    auto shared = std::make_shared<portix::future<T>>(std::move(f));
    return {[shared] { return shared->is_ready(); }, [shared] { shared->get(); }};
}

// The three records a paired device reads from its receiver: register 0xB5
// at the page of slot 0. `start` asks.
struct RecordRead {
    const char* name;
    Byte page;
    std::function<PendingRead(portix::MeshlinkDevice&)> start;
};
const std::vector<RecordRead> kRecordReads{
    {"pairing info", 0x20,
     [](portix::MeshlinkDevice& t) { return pending(t.pairing_info_async()); }},
    {"arc pairing info", 0x51,
     [](portix::MeshlinkDevice& t) { return pending(t.ble_arc_pairing_info_async()); }},
    {"name", 0x40, [](portix::MeshlinkDevice& t) { return pending(t.name_async()); }},
};

bool is_record_read(const Bytes& frame, Byte page) {
    return frame.size() >= 5 && frame[1] == 0xFF && frame[2] == 0x83 && frame[3] == 0xB5 &&
           frame[4] == page;
}

// A receiver's answer held back on the receiver's thread until the test lets it go.
class HeldAnswer {
public:
    // On the receiver's thread: tells the test it was asked and waits for release().
    void hold() {
        std::unique_lock lock(gate_mutex_);
        asked_ = true;
        gate_.notify_all();
        gate_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
    }
    bool wait_asked() {
        std::unique_lock lock(gate_mutex_);
        return gate_.wait_for(lock, std::chrono::seconds(20), [this] { return asked_; });
    }
    void release() {
        {
            std::lock_guard lock(gate_mutex_);
            released_ = true;
        }
        gate_.notify_all();
    }

private:
    std::mutex gate_mutex_; // guards asked_ and released_
    std::condition_variable gate_;
    bool asked_ = false;
    bool released_ = false;
};

class PairedDevice : public BusTest {
protected:
    // A receiver with one paired device and the protocol-level device made on it.
    void paired(std::uint16_t receiver_product = 0xAB20) {
        make_bus(receiver_product, 2);
        receiver_->pair(0, {.product_id = 0x2001});
        get_in_time(bus_->enumerate_async());
        settle();
        ASSERT_NE(slot(0), nullptr);
        device_ = portix::Device::create(host_, slot(0), false);
        device_->init(nullptr);
    }

    void TearDown() override {
        if (device_) {
            device_->close();
        }
        BusTest::TearDown();
    }

    // Answers register 0xB5 page 0x20 + slot with a pairing record; counts the asks.
    void answer_pairing_records() {
        receiver_->set_script([this](const Bytes& frame) -> std::optional<std::vector<Bytes>> {
            if (frame.size() >= 5 && frame[1] == 0xFF && frame[2] == 0x83 && frame[3] == 0xB5 &&
                frame[4] == 0x20) {
                ++asks_;
                return std::vector<Bytes>{long_frame(
                    {0x11, 0xFF, 0x83, 0xB5, 0x20, 0x00, 0x00, 0x12, 0x34, 0x56, 0x00, 0x78})};
            }
            return std::nullopt;
        });
    }

    std::shared_ptr<portix::Device> device_;
    std::atomic<int> asks_{0};
};

TEST_F(PairedDevice, DiscoveryCompletesThroughTheReceiver) {
    paired();
    auto feature_set =
        get_in_time(device_->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3));
    EXPECT_NE(feature_set, nullptr);
    EXPECT_GT(present(receiver_->peer(0), "the peer of slot 0")->received_frames().size(), 0u);
}

TEST_F(PairedDevice, TheReceiverAndItsKindAreThoseOfTheBus) {
    const std::vector<std::pair<std::uint16_t, int>> cases{{0xAB01, 0}, {0xAB20, 1}, {0xAB10, 2}};
    for (const auto& [product, kind] : cases) {
        SCOPED_TRACE(product);
        paired(product);
        EXPECT_EQ(device_->receiver().get(), static_cast<portix::IReceiver*>(bus_.get()));
        EXPECT_TRUE(device_->has_receiver());
        EXPECT_FALSE(device_->is_receiver());
        EXPECT_EQ(device_->as_receiver(), nullptr);
        EXPECT_EQ(device_->behind_receiver_kind0(), kind == 0);
        EXPECT_EQ(device_->behind_receiver_kind1(), kind == 1);
        EXPECT_EQ(device_->behind_receiver_kind2(), kind == 2);
        EXPECT_FALSE(device_->is_receiver_kind1());
        device_->close();
        device_.reset();
        log_.unsubscribe_all(*bus_);
    }
    bus_.reset();
}

TEST_F(PairedDevice, PairingRecordsAreAskedOfTheReceiverOnceAndKept) {
    paired();
    answer_pairing_records();
    const auto first = get_in_time(device_->pairing_info_async());
    EXPECT_EQ(first.word7, 0x1234u);
    EXPECT_EQ(first.byte9, 0x56u);
    EXPECT_EQ(first.byte11, 0x78u);
    const auto again = get_in_time(device_->pairing_info_async());
    EXPECT_EQ(again.word7, 0x1234u);
    EXPECT_EQ(asks_.load(), 1);
}

TEST_F(PairedDevice, ADeviceNotBehindAReceiverHasNoPairingRecordsNorReceiver) {
    auto hardware = FakeHardwareDevice::create();
    auto device = portix::Device::create(host_, hardware, false);
    device->init(nullptr);
    EXPECT_THROW(get_in_time(device->pairing_info_async()), portix::PortixExceptionWrongType);
    EXPECT_THROW(get_in_time(device->ble_arc_pairing_info_async()),
                 portix::PortixExceptionWrongType);
    EXPECT_EQ(device->receiver(), nullptr);
    EXPECT_FALSE(device->behind_receiver_kind1());
    device->close();
}

TEST_F(PairedDevice, TheReceiverIsGoneForRecordsWritesAndHandle) {
    paired();
    auto transport = slot(0);
    device_->close();
    device_.reset();
    log_.unsubscribe_all(*bus_);
    bus_.reset();
    EXPECT_THROW(get_in_time(transport->pairing_info_async()),
                 portix::PortixExceptionDeviceRemoved);
    EXPECT_THROW(get_in_time(transport->name_async()), portix::PortixExceptionDeviceRemoved);
    EXPECT_THROW(get_in_time(transport->write_async(long_frame({0x11, 0xFF}), false,
                                                    portix::DeviceInterface::Primary)),
                 portix::PortixExceptionDeviceRemoved);
    EXPECT_EQ(transport->handle(), nullptr);
    EXPECT_TRUE(transport->bus().expired());
}

// A record read whose receiver goes away while the answer is on its way: the
// receiver holds its answer until the test has let go of the bus, and the
// host's queue, which runs the bus's and the device's continuations, waits
// until the bus is gone. Then the queue runs on, or it stops, as when the
// manager shuts down after the receiver went away (the read's continuations,
// queued by then or posted later, fail with job_queue_stopped). Either way the
// caller gets the same DeviceRemoved as when the receiver was gone before it
// asked.
TEST_F(PairedDevice, TheReceiverGoingAwayDuringARecordReadIsTheSameRemoval) {
    for (const bool queue_stops : {false, true}) {
        for (const auto& read : kRecordReads) {
            SCOPED_TRACE(std::string(read.name) + (queue_stops ? ", the queue stopping" : ""));
            host_ = std::make_shared<FakeDeviceManager>();
            paired();
            auto transport = slot(0);
            device_->close();
            device_.reset();
            log_.unsubscribe_all(*bus_);
            auto answer = std::make_shared<HeldAnswer>();
            receiver_->set_script([answer, page = read.page](
                                      const Bytes& frame) -> std::optional<std::vector<Bytes>> {
                if (!is_record_read(frame, page)) {
                    return std::nullopt;
                }
                answer->hold();
                return std::vector<Bytes>{
                    long_frame({0x11, 0xFF, 0x83, 0xB5, page, 0x04, 'a', 'b'})};
            });

            // The receiver is asked while the test holds the bus.
            auto outcome = read.start(*transport);
            ASSERT_TRUE(answer->wait_asked()) << "the receiver was never asked";
            std::weak_ptr<portix::MeshlinkBus> gone = bus_;
            auto held = host_->job_queue().async(
                [gone, host = host_, queue_stops] {
                    const bool receiver_gone = eventually([&] { return gone.expired(); });
                    if (queue_stops) {
                        host->stop_queue();
                    }
                    return receiver_gone;
                },
                "hold the queue until the receiver is gone");
            bus_.reset();
            answer->release();
            ASSERT_TRUE(get_in_time(held)) << "the bus outlived its last read";
            ASSERT_TRUE(eventually(outcome.ready)) << "the read never ended";
            EXPECT_THROW(outcome.get(), portix::PortixExceptionDeviceRemoved);
        }
    }
}

// A failure while the receiver is there is the receiver's own, not a removal.
TEST_F(PairedDevice, TheReceiversRefusalOfARecordReadReachesTheCaller) {
    for (const auto& read : kRecordReads) {
        SCOPED_TRACE(read.name);
        paired();
        receiver_->set_script(
            [page = read.page](const Bytes& frame) -> std::optional<std::vector<Bytes>> {
                if (!is_record_read(frame, page)) {
                    return std::nullopt;
                }
                return std::vector<Bytes>{{0x10, 0xFF, 0x8F, 0x83, 0xB5, 0x08, 0x00}};
            });
        auto outcome = read.start(*present(slot(0), "the device of slot 0"));
        ASSERT_TRUE(eventually(outcome.ready)) << "the read never ended";
        EXPECT_THROW(outcome.get(), portix::PortixExceptionVxp10UnknownDevice);
        device_->close();
        device_.reset();
        log_.unsubscribe_all(*bus_);
    }
}

TEST_F(PairedDevice, TheHandleIsTheReceiversWithoutWaitingOnTheSharedQueue) {
    paired();
    // The device's own jobs run on the queue the receiver's jobs run on.
    EXPECT_EQ(device_->handle(), receiver_->handle());
}

TEST_F(PairedDevice, ConfiguringTheDeviceHoldsTheReceiversSpBitUntilItShutsDown) {
    paired();
    auto feature = get_in_time(device_->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3));
    ASSERT_NE(feature, nullptr);
    get_in_time(device_->set_configured_async(feature));
    settle();
    EXPECT_EQ(receiver_->register0()[1], 0x09);
    get_in_time(device_->device_shutdown_async());
    settle();
    EXPECT_EQ(receiver_->register0()[1], 0x01);
}

} // namespace
} // namespace ffbtest::receiver
