// The simulated receiver on a named pipe of the simulated Windows system: the
// device core reaches it through the HID bus's device, exchanges register
// frames with it, receives its notifications and reaches a paired device
// behind it under that device's index.
#include "tests/portix/receiver/CommandHarness.hpp"
#include "tests/portix/windows/BusFixture.hpp"

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "device/Device.hpp"
#include "receiver/VXP10Command.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/sim/SimulatedReceiver.hpp"
#include "tests/sim/VxpFrames.hpp"
#include "tests/winsim/FakeHidEndpoint.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace ffbtest::receiver {
namespace {

using ffbtest::windows::BusFixture;
using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::PlugLog;
using portix::VXP10Command;

const std::wstring kReceiverPath = L"\\\\?\\HID#VID_2E4B&PID_AB01&Col02#Sim#{4d1e55b2}";

// The receiver's reports as the device passes them on.
class ReportLog : public portix::Subscriber<portix::IIDevice::Report> {
public:
    void onReport(const std::vector<Byte>& report, unsigned, unsigned,
                  portix::IIDevice::ReportType) override {
        std::lock_guard lock(log_mutex_);
        reports_.push_back(report);
        changed_.notify_all();
    }
    // Waits until a report starting with `head` came.
    bool wait_for(const Bytes& head) {
        std::unique_lock lock(log_mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            for (const auto& r : reports_) {
                if (r.size() >= head.size() && std::equal(head.begin(), head.end(), r.begin())) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    std::mutex log_mutex_; // guards reports_
    std::condition_variable changed_;
    std::vector<Bytes> reports_;
};

using ReceiverOnAPipe = BusFixture;

TEST_F(ReceiverOnAPipe, AnswersRegistersAnnouncesDevicesAndCarriesTheirFrames) {
    auto receiver = std::make_shared<SimulatedReceiver>(6);
    auto wheel = std::make_shared<SimulatedVxpDevice>();
    SimulatedReceiver::PairedDevice paired;
    paired.product_id = 0x1A02;
    paired.device = wheel;
    receiver->add_paired_device(1, paired);

    auto collection = FakeHidCollection::vxp(kReceiverPath, 0x2E4B, 0xAB01);
    collection.present = false;
    system_->add(collection);
    PlugLog plugs;
    plugs.subscribe(make_bus(), portix::immediate_executor());
    system_->plug(kReceiverPath);
    ASSERT_TRUE(plugs.wait_for(1));
    auto hardware = plugs.events()[0].device;
    ASSERT_TRUE(hardware->open());
    auto endpoint = system_->endpoint(kReceiverPath);
    ASSERT_NE(endpoint, nullptr);
    endpoint->serve(receiver);
    // Notifications leave the receiver as they come.
    receiver->set_unsolicited_listener([endpoint, weak = std::weak_ptr(receiver)] {
        if (auto r = weak.lock()) {
            for (const auto& report : r->take_unsolicited()) {
                endpoint->send_input(report.bytes);
            }
        }
    });

    auto device = portix::Device::create(host_, hardware, false);
    auto reports = std::make_shared<ReportLog>();
    reports->subscribe(std::static_pointer_cast<portix::Producer<portix::IIDevice::Report>>(device),
                       portix::immediate_executor());
    device->init(nullptr);
    device->set_response_timeout(5000);

    EXPECT_EQ(code_of(VXP10Command::short_register_bit_operation_async(device, 0x00, 0, 0x01, 0, 0,
                                                                       0, 0)),
              ErrorCode::Success);
    EXPECT_EQ(get_in_time(VXP10Command::read_receiver_connection_state(device)).device_count, 1u);
    EXPECT_EQ(code_of(VXP10Command::set_receiver_connection_state(device, 1)), ErrorCode::Success);
    EXPECT_TRUE(reports->wait_for({0x10, 0x02, 0x41, 0x04, 0x02, 0x02, 0x1A}));
    receiver->disconnect(1);
    EXPECT_TRUE(reports->wait_for({0x10, 0x02, 0x41, 0x04, 0x42, 0x02, 0x1A}));
    receiver->connect(1);

    // A frame for device index 2 reaches the wheel in slot 1 and its answer
    // comes back under index 2.
    auto request =
        frames::make_request(0, 1, static_cast<std::uint8_t>(host_->software_id()), {0, 0, 0x5A});
    request[1] = 0x02;
    const auto answer = get_in_time(device->request_async(request, 0, {}, {}, 0, 0));
    ASSERT_GE(answer.size(), 4u);
    EXPECT_EQ(answer[1], 0x02);
    EXPECT_EQ(wheel->received_frames().size(), 1u);

    receiver->set_unsolicited_listener({});
    system_->unplug(kReceiverPath);
    ASSERT_TRUE(plugs.wait_for(2));
    device->close();
    device.reset();
    hardware.reset();
    host_->sync();
}

} // namespace
} // namespace ffbtest::receiver
