// The device core over a device paired to a receiver: the receiver it sits
// behind, its pairing records, the receiver's SP bit while it is configured,
// and the device's discovery through the receiver.

#include "BusFixture.hpp"

#include "core/PortixException.hpp"
#include "device/Device.hpp"
#include "features/framework/IFeature.hpp"
#include "tests/sim/FakeHardwareDevice.hpp"

namespace ffbtest::receiver {
namespace {

class PairedDevice : public BusTest {
protected:
    // A receiver with one paired device and the protocol-level device made on it.
    void paired(std::uint16_t receiver_product = 0xAB20) {
        make_bus(receiver_product, 2);
        receiver_->pair(0, {.product_id = 0x2001});
        bus_->enumerate_async().get();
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
    auto feature_set = device_->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3).get();
    EXPECT_NE(feature_set, nullptr);
    EXPECT_GT(receiver_->peer(0)->received_frames().size(), 0u);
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
    const auto first = device_->pairing_info_async().get();
    EXPECT_EQ(first.word7, 0x1234u);
    EXPECT_EQ(first.byte9, 0x56u);
    EXPECT_EQ(first.byte11, 0x78u);
    const auto again = device_->pairing_info_async().get();
    EXPECT_EQ(again.word7, 0x1234u);
    EXPECT_EQ(asks_.load(), 1);
}

TEST_F(PairedDevice, ADeviceNotBehindAReceiverHasNoPairingRecordsNorReceiver) {
    auto hardware = FakeHardwareDevice::create();
    auto device = portix::Device::create(host_, hardware, false);
    device->init(nullptr);
    EXPECT_THROW(device->pairing_info_async().get(), portix::PortixExceptionWrongType);
    EXPECT_THROW(device->ble_arc_pairing_info_async().get(), portix::PortixExceptionWrongType);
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
    EXPECT_THROW(transport->pairing_info_async().get(), portix::PortixExceptionDeviceRemoved);
    EXPECT_THROW(transport->name_async().get(), portix::PortixExceptionDeviceRemoved);
    EXPECT_THROW(
        transport->write_async(long_frame({0x11, 0xFF}), false, portix::DeviceInterface::Primary)
            .get(),
        portix::PortixExceptionDeviceRemoved);
    EXPECT_EQ(transport->handle(), nullptr);
    EXPECT_TRUE(transport->bus().expired());
}

TEST_F(PairedDevice, TheHandleIsTheReceiversWithoutWaitingOnTheSharedQueue) {
    paired();
    // The device's own jobs run on the queue the receiver's jobs run on.
    EXPECT_EQ(device_->handle(), receiver_->handle());
}

TEST_F(PairedDevice, ConfiguringTheDeviceHoldsTheReceiversSpBitUntilItShutsDown) {
    paired();
    auto feature = device_->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3).get();
    ASSERT_NE(feature, nullptr);
    device_->set_configured_async(feature).get();
    settle();
    EXPECT_EQ(receiver_->register0()[1], 0x09);
    device_->device_shutdown_async().get();
    settle();
    EXPECT_EQ(receiver_->register0()[1], 0x01);
}

} // namespace
} // namespace ffbtest::receiver
