/*
 * Runs a simulated wheel through the whole Windows HID path: the bus discovers it when it is
 * plugged in, a Device opens it and settles on a protocol over the pipe, and then the wheel is
 * removed, orderly or by surprise, while one request waits unanswered and another is queued behind
 * it. Both requests must end with one of the expected errors, and afterwards every handle the
 * simulated system handed out must be closed. settled and eventually turn hangs into test failures
 * by giving up after 20 s.
 */
#include "BusFixture.hpp"

#include "core/PortixException.hpp"
#include "device/Device.hpp"
#include "tests/common/Present.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>

namespace {

using ffbtest::windows::BusFixture;
using ffbtest::windows::FakeHidCollection;
using ffbtest::windows::kProduct;
using ffbtest::windows::kVendor;
using ffbtest::windows::kWheelId;
using ffbtest::windows::kWheelPath;
using ffbtest::windows::PlugLog;
using portix::ErrorCode;

// The code `f` completes with, or nothing when it hangs.
template <class T>
std::optional<ErrorCode> settled(portix::future<T> f) {
    // The promise is shared with the continuation, so a completion that comes after the 20 s
    // timeout still sets a promise that exists.
    auto outcome = std::make_shared<std::promise<ErrorCode>>();
    auto result = outcome->get_future();
    // With the immediate executor the continuation runs on whatever thread completes the future; a
    // PortixException maps to its effective code and any other exception to ErrorCode::Exception.
    f.via(portix::immediate_executor());
    f.then(
         [outcome](portix::future<T> done) {
             try {
                 done.get();
                 outcome->set_value(ErrorCode::Success);
             } catch (const portix::PortixException& e) {
                 outcome->set_value(e.status().effective_code());
             } catch (...) {
                 outcome->set_value(ErrorCode::Exception);
             }
         },
         "settled")
        .ignore();
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        return std::nullopt;
    }
    return result.get();
}

// Polls every 2 ms and returns false once 20 s have passed without the condition holding.
bool eventually(const std::function<bool()>& condition) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct Removal {
    const char* what;
    bool orderly;
    // What the request the wheel was answering ends with, and what a request
    // queued behind it ends with. A surprise removal races the fast
    // disconnect of the read (the link is down) against the owner's close
    // (the device is gone): either failure is right, a hang or success is not.
    std::vector<ErrorCode> in_flight;
    std::vector<ErrorCode> queued;
};

bool one_of(const std::optional<ErrorCode>& outcome, const std::vector<ErrorCode>& expected) {
    // A hang (nullopt) never matches.
    return outcome && std::find(expected.begin(), expected.end(), *outcome) != expected.end();
}

class EndToEnd : public BusFixture, public ::testing::WithParamInterface<Removal> {};

TEST_P(EndToEnd, WheelOnAPipeIsDiscoveredAndItsRemovalEndsWhatIsInFlight) {
    {
        auto peer = std::make_shared<ffbtest::SimulatedVxpDevice>();
        auto wheel = FakeHidCollection::vxp(kWheelPath, kVendor, kProduct);
        // The wheel is not present at first, so the later plug call produces a plug event instead
        // of the wheel being found at startup.
        wheel.present = false;
        system_->add(wheel);
        PlugLog log;
        log.subscribe(make_bus(), portix::immediate_executor());
        system_->plug(kWheelPath);
        ASSERT_TRUE(log.wait_for(1));
        auto hardware = log.events()[0].device;
        ASSERT_NE(hardware, nullptr);
        ASSERT_EQ(hardware->id(), kWheelId);

        // The hardware is opened before the peer serves the endpoint, and the device must reach
        // protocol 3 through the feature query before removal is tested.
        ASSERT_TRUE(hardware->open());
        ffbtest::present(system_->endpoint(kWheelPath), "the endpoint of the wheel")->serve(peer);
        auto device = portix::Device::create(host_, hardware, false);
        device->init(nullptr);
        device->set_response_timeout(5000);
        EXPECT_EQ(settled(device->feature_by_id_async(0x0000, 3)), ErrorCode::Success);
        EXPECT_EQ(device->protocol(), 3);

        // A request the wheel never answers is in flight when the wheel goes.
        peer->inject_silence(1);
        const auto before = peer->received_requests().size();
        auto in_flight = device->request_async(
            ffbtest::frames::make_request(0, 1, static_cast<std::uint8_t>(host_->software_id()),
                                          {0, 0, 0x5A}),
            0, {}, {}, 0, 0);
        // Waits until the peer has actually received the silent request, so it is in flight and
        // not queued when the second request is sent.
        ASSERT_TRUE(eventually([&] { return peer->received_requests().size() > before; }));
        auto queued = device->request_async(
            ffbtest::frames::make_request(0, 1, static_cast<std::uint8_t>(host_->software_id()),
                                          {0, 0, 0x5B}),
            0, {}, {}, 0, 0);
        if (GetParam().orderly) {
            system_->remove_orderly(kWheelPath);
        } else {
            system_->unplug(kWheelPath);
        }
        ASSERT_TRUE(log.wait_for(2));
        // Exactly one plug and one unplug, and the unplug is for the same hardware as the device.
        ASSERT_EQ(log.kinds(), "pu");
        EXPECT_EQ(log.events()[1].id, device->hardware_id());
        // What the device manager does when a device it holds is unplugged.
        device->close();
        const auto in_flight_outcome = settled(std::move(in_flight));
        EXPECT_TRUE(one_of(in_flight_outcome, GetParam().in_flight))
            << static_cast<int>(in_flight_outcome.value_or(ErrorCode::Success));
        const auto queued_outcome = settled(std::move(queued));
        EXPECT_TRUE(one_of(queued_outcome, GetParam().queued))
            << static_cast<int>(queued_outcome.value_or(ErrorCode::Success));
        // By now the wheel's path has no open handle left, before any object is released.
        EXPECT_EQ(system_->open_handles(kWheelPath), 0);
        device.reset();
        hardware.reset();
        // Device and hardware are dropped first and the host is synced before the bus goes, so
        // that nothing still holds handles when the final count is checked.
        host_->sync();
        bus_.reset();
    }
    // Every handle the system handed out (pipe, events of reads and writes)
    // was closed again.
    EXPECT_TRUE(eventually([&] { return system_->handles_open() == 0; }))
        << system_->handles_open() << " handles open";
}

// Each case is named by its what field, giving orderly and surprise.
INSTANTIATE_TEST_SUITE_P(
    Removals, EndToEnd,
    ::testing::Values(
        Removal{"orderly", true, {ErrorCode::DeviceRemoved}, {ErrorCode::DeviceRemoved}},
        Removal{"surprise",
                false,
                {ErrorCode::NotConnected, ErrorCode::DeviceRemoved},
                {ErrorCode::NotConnected, ErrorCode::DeviceRemoved}}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
