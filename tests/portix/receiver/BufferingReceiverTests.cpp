// A device paired to the receiver model that buffers responses: a reply that
// comes late, while the next request waits, switches the device to a ping
// before each request and a flush after it, all through the receiver.

#include "BusFixture.hpp"
#include "CommandHarness.hpp"

#include "device/Device.hpp"
#include "device/DeviceRequest.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/sim/VxpFrames.hpp"

namespace ffbtest::receiver {
namespace {

// Put into every request built here, so the simulated device's replies carry it back and the host
// can match them to this program.
constexpr std::uint8_t kSoftwareId = 12;

// One receiver model under test: the product id the scripted receiver reports, and whether that
// model is expected to get the ping-and-flush treatment.
struct Model {
    std::uint16_t receiver_product_id;
    bool buffers;
};

class BufferingReceiver : public BusTest, public ::testing::WithParamInterface<Model> {
protected:
    // The device is closed first, while the bus it talks through still exists and the log is still
    // subscribed; BusTest then unsubscribes the log.
    void TearDown() override {
        if (device_) {
            device_->close();
        }
        BusTest::TearDown();
    }

    // Only the frame and the options vary between the requests of these tests; every other
    // argument of request_async is left zero or empty.
    portix::future<std::vector<Byte>> submit(const Bytes& frame, unsigned options = 0) {
        return device_->request_async(frame, 0, {}, {}, 0, options);
    }

    // What the host wrote to the paired device in slot 0.
    std::vector<Bytes> written_to_device() {
        std::vector<Bytes> frames;
        for (const auto& f : receiver_->frames()) {
            // The size check keeps f[1] in range; device index 0x01 is how frames for slot 0
            // appear on the receiver.
            if (f.size() >= 2 && f[1] == 0x01) {
                frames.push_back(f);
            }
        }
        return frames;
    }

    // Rewrites byte 1 to 0x01, so a frame built for the device can be compared with what the
    // receiver saw for slot 0, or sent as if it came from slot 0.
    static Bytes to_slot0(Bytes frame) {
        frame[1] = 0x01;
        return frame;
    }

    std::shared_ptr<portix::Device> device_;
};

// Registers the software id and the receiver report quirk before the bus exists, pairs one device
// in slot 0, then waits until its init has fetched feature 3 and a firmware string, so that no
// init traffic overlaps the counted writes below.
TEST_P(BufferingReceiver, ALateReplySwitchesOnlyTheBufferingModelToPingAndFlush) {
    host_->set_software_id(kSoftwareId);
    host_->set_config_value(portix::ConfigItem::ReceiverReportQuirk, true);
    make_bus(GetParam().receiver_product_id, 2);
    receiver_->pair(0, {.product_id = 0x2001});
    get_in_time(bus_->enumerate_async());
    settle();
    device_ = portix::Device::create(host_, slot(0), false);
    device_->init(nullptr);
    ASSERT_NE(get_in_time(device_->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);
    ASSERT_TRUE(eventually([&] { return !device_->firmware_string().empty(); }));
    const auto root = [](std::uint8_t marker) {
        return frames::make_request(0, 1, kSoftwareId, {0, 0, marker});
    };
    // One answered request takes the ping that follows the probe.
    get_in_time(submit(root(0)));

    auto peer = receiver_->peer(0);
    ASSERT_NE(peer, nullptr);
    const auto request_a = frames::make_request(5, 0, kSoftwareId, {});
    const auto request_b = frames::make_request(6, 0, kSoftwareId, {});
    // The peer drops one request at index 5 and one at index 6, so neither A nor B gets its reply
    // from the device itself.
    peer->inject_silence(1, RequestFilter::at_index(5));
    peer->inject_silence(1, RequestFilter::at_index(6));
    // A short timeout and no retry make A fail with NoResponse after a single write.
    device_->set_response_timeout(50);
    EXPECT_EQ(code_of(submit(request_a, portix::kOptionNoRetry)), ErrorCode::NoResponse);
    // A's reply comes through the receiver while B waits for its own.
    device_->set_response_timeout(1500);
    const auto before_b = written_to_device().size();
    auto b = submit(request_b, portix::kOptionNoRetry);
    // A's reply must arrive only after B is on the wire, otherwise it would not be late relative
    // to B.
    ASSERT_TRUE(eventually([&] { return written_to_device().size() > before_b; }));
    receiver_->send(to_slot0(frames::make_reply(request_a, {})));
    // A reply echoing A does not satisfy B, which still times out.
    EXPECT_EQ(code_of(std::move(b)), ErrorCode::NoResponse);

    const auto before_c = written_to_device().size();
    const auto request_c = root(0x77);
    EXPECT_EQ(code_of(submit(request_c)), ErrorCode::Success);
    if (!GetParam().buffers) {
        settle();
        const auto written = written_to_device();
        ASSERT_EQ(written.size() - before_c, 1u);
        EXPECT_EQ(written.back(), to_slot0(request_c));
        return;
    }
    // For the buffering model C is framed by four writes: one starting 0x10 0x01 0x00 0x1C, the
    // flush, C itself, and the flush again.
    ASSERT_TRUE(eventually([&] { return written_to_device().size() >= before_c + 4; }));
    const auto written = written_to_device();
    const Bytes flush{0x00, 0x01, 0x00, 0x1C, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(written[before_c].begin(), written[before_c].begin() + 4),
              (Bytes{0x10, 0x01, 0x00, 0x1C}));
    EXPECT_EQ(written[before_c + 1], flush);
    EXPECT_EQ(written[before_c + 2], to_slot0(request_c));
    EXPECT_EQ(written[before_c + 3], flush);
}

// Both product ids are kind 2 according to ReceiverKindFollowsTheProductId, so the buffering flag,
// not the kind, is what separates the two cases.
INSTANTIATE_TEST_SUITE_P(Receivers, BufferingReceiver,
                         ::testing::Values(Model{0xAB10, true}, Model{0xAB11, false}),
                         [](const auto& info) {
                             return info.param.buffers ? std::string("BufferingModel")
                                                       : std::string("OtherModel");
                         });

} // namespace
} // namespace ffbtest::receiver
