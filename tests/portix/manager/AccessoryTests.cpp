// Devices that carry accessories: their accessory bus joins the manager's
// buses, and every accessory becomes a device of its own that comes and goes
// with its announcements and leaves with its hub.

#include "ManagerFixture.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/Device.hpp"
#include "features/device_info/interfaces/IFeature0009Subdevices.hpp"
#include "features/framework/IFeature.hpp"
#include "tests/sim/SimBridgeHub.hpp"
#include "tests/sim/SimSubdeviceHub.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "transports/AccessoryBus.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace ffbtest::manager {
namespace {

// A hub of the sub-devices feature on the system bus, its protocol-level
// device once announced, and its sub-devices feature switched on.
class Accessories : public ManagerTest {
protected:
    void plug_hub() {
        start();
        hub_ = SimSubdeviceHub::install(hub_peer_);
        SimulatedTransport::Options o;
        o.id = "hub";
        o.bus = system_bus_;
        hub_transport_ = SimulatedTransport::create(hub_peer_, o);
        system_bus_->plug(hub_transport_);
        ASSERT_TRUE(log_.wait_for(1));
        hub_device_ = log_.device(0);
        ASSERT_NE(hub_device_, nullptr);
        subdevices_ = std::dynamic_pointer_cast<portix::IFeature0009Subdevices>(
            get_in_time(hub_device_->feature_by_id_async(SimSubdeviceHub::kFeatureId, 3)));
        ASSERT_NE(subdevices_, nullptr);
    }

    std::shared_ptr<SimulatedVxpDevice> accessory_peer() {
        return std::make_shared<SimulatedVxpDevice>();
    }

    // The announced device with that hardware id, the latest one.
    std::shared_ptr<portix::IDevice> announced(const std::string& id) {
        std::shared_ptr<portix::IDevice> found;
        for (const auto& d : log_.devices()) {
            if (d->hardware_id() == id) {
                found = d;
            }
        }
        return found;
    }

    std::shared_ptr<SimulatedVxpDevice> hub_peer_ = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimSubdeviceHub> hub_;
    std::shared_ptr<SimulatedTransport> hub_transport_;
    std::shared_ptr<portix::IDevice> hub_device_;
    std::shared_ptr<portix::IFeature0009Subdevices> subdevices_;
};

TEST_F(Accessories, SubdevicesOfAHubComeAndGoAsDevicesOfTheirOwn) {
    plug_hub();
    hub_->add_subdevice(3, accessory_peer());
    hub_->add_subdevice(5, accessory_peer());
    get_in_time(subdevices_->EnableSubdevices());
    ASSERT_TRUE(log_.wait_for(3));
    // The two may arrive in either order: the bus is listed while the
    // feature announces them.
    auto arrivals = log_.events();
    std::sort(arrivals.begin() + 1, arrivals.end());
    EXPECT_EQ(arrivals, (std::vector<std::string>{"+hub", "+hub:3", "+hub:5"}));
    for (const char* id : {"hub:3", "hub:5"}) {
        SCOPED_TRACE(id);
        const auto accessory = announced(id);
        ASSERT_NE(accessory, nullptr);
        EXPECT_EQ(accessory->name(), std::string("Accessory #") + id[4]);
        EXPECT_EQ(accessory->connection_kind(), 5);
        // Discovery went through the hub to the accessory and back.
        EXPECT_NE(get_in_time(accessory->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
                  nullptr);
    }
    const auto on_hub = manager_->devices_on_bus(hub_device_);
    EXPECT_EQ(on_hub.size(), 2u);
    EXPECT_EQ(present(hub_device_->as_receiver(), "the hub's receiver")->paired_devices().size(),
              2u);

    // One leaves and comes back: a new device each time.
    const auto first = announced("hub:3");
    ASSERT_NE(first, nullptr);
    hub_->remove_subdevice(3);
    ASSERT_TRUE(log_.wait_for(4));
    EXPECT_TRUE(first->is_closed());
    hub_->add_subdevice(3, accessory_peer());
    ASSERT_TRUE(log_.wait_for(5));
    const auto events = log_.events();
    EXPECT_EQ(std::vector<std::string>(events.begin() + 3, events.end()),
              (std::vector<std::string>{"-hub:3", "+hub:3"}));
    EXPECT_NE(announced("hub:3"), first);
    EXPECT_NE(get_in_time(present(announced("hub:3"), "the new hub:3")
                              ->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);

    // The hub leaves with every accessory.
    system_bus_->unplug(hub_transport_);
    ASSERT_TRUE(log_.wait_for(8));
    auto removals = log_.events("-");
    removals.erase(removals.begin());
    std::sort(removals.begin(), removals.end());
    EXPECT_EQ(removals, (std::vector<std::string>{"-hub", "-hub:3", "-hub:5"}));
    EXPECT_EQ(log_.events().back(), "-hub");
    EXPECT_TRUE(manager_->devices().empty());
}

TEST_F(Accessories, ReturnToActiveAsksTheHubForItsSubdevicesAgain) {
    plug_hub();
    hub_->add_subdevice(3, accessory_peer());
    get_in_time(subdevices_->EnableSubdevices());
    ASSERT_TRUE(log_.wait_for(2));
    const auto asked = hub_->enumerations();
    ASSERT_TRUE(manager_->set_active(false));
    EXPECT_EQ(hub_->enumerations(), asked);
    ASSERT_TRUE(manager_->set_active(true));
    ASSERT_TRUE(eventually([&] { return hub_->enumerations() == asked + 1; }));
    // Announced again as it was: the same device stays.
    on_queue([] {});
    EXPECT_EQ(log_.events("+hub:"), (std::vector<std::string>{"+hub:3"}));
}

TEST_F(Accessories, DroppingTheRoleRemovesTheAccessoriesAndStartsAgain) {
    plug_hub();
    hub_->add_subdevice(3, accessory_peer());
    get_in_time(subdevices_->EnableSubdevices());
    ASSERT_TRUE(log_.wait_for(2));
    const auto accessory = announced("hub:3");
    ASSERT_NE(accessory, nullptr);
    const auto bus = hub_device_->accessory_bus();
    ASSERT_NE(bus, nullptr);
    subdevices_->DisableSubdevices();
    // The old hub keeps its bus; asking again gives that same bus.
    EXPECT_EQ(hub_device_->accessory_bus(), bus);
    EXPECT_EQ(hub_device_->become_accessory_bus(), bus);
    // The accessory goes, then the buses are connected again: the hub
    // comes back as a new device without the role.
    ASSERT_TRUE(eventually([&] { return log_.events("+hub").size() == 3; }));
    const auto events = log_.events();
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 3),
              (std::vector<std::string>{"+hub", "+hub:3", "-hub:3"}));
    EXPECT_TRUE(accessory->is_closed());
    ASSERT_TRUE(eventually([&] { return manager_->devices().size() == 1; }));
    EXPECT_EQ(manager_->devices()[0]->hardware_id(), "hub");
    EXPECT_EQ(manager_->devices()[0]->accessory_bus(), nullptr);
}

TEST_F(Accessories, FeaturesAskingAtOnceShareOneBus) {
    plug_hub();
    std::shared_ptr<portix::IAccessoryBus> first;
    BoundedThread other([&] { first = hub_device_->become_accessory_bus(); }, "the other asker");
    const auto second = hub_device_->become_accessory_bus();
    other.join();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(hub_device_->accessory_bus(), first);
}

TEST_F(Accessories, RequestInFlightToARemovedSubdeviceEndsWithDeviceRemoved) {
    plug_hub();
    auto peer = accessory_peer();
    hub_->add_subdevice(3, peer);
    get_in_time(subdevices_->EnableSubdevices());
    ASSERT_TRUE(log_.wait_for(2));
    const auto accessory = announced("hub:3");
    ASSERT_NE(accessory, nullptr);
    ASSERT_NE(get_in_time(accessory->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);
    peer->inject_silence(100);
    const auto swid = static_cast<portix::Byte>(accessory->software_id());
    auto request =
        accessory->request_async({0x10, 0xFF, 0x00, swid, 0x00, 0x01, 0x00}, 0, {}, {}, 0, 0);
    ASSERT_TRUE(eventually([&] { return peer->request_count() > 0; }));
    hub_->remove_subdevice(3);
    try {
        get_in_time(request);
        ADD_FAILURE() << "the request was answered";
    } catch (const portix::PortixException& e) {
        EXPECT_EQ(e.status().code, portix::ErrorCode::DeviceRemoved);
    }
}

// An Arbalest hub whose bridge carries one accessory in slot 2.
class BridgeAccessories : public ManagerTest {
protected:
    void plug_hub() {
        start();
        bridge_ = SimBridgeHub::install(hub_peer_);
        SimulatedTransport::Options o;
        o.id = "arb-hub";
        o.protocol_family = 2;
        o.bus = system_bus_;
        hub_transport_ = SimulatedTransport::create(hub_peer_, o);
        system_bus_->plug(hub_transport_);
        ASSERT_TRUE(log_.wait_for(1));
        hub_device_ = log_.device(0);
        ASSERT_NE(hub_device_, nullptr);
        // The bridge listens once the hub's features are known.
        ASSERT_NE(get_in_time(hub_device_->feature_by_id_async(SimBridgeHub::kFeatureId, 4)),
                  nullptr);
    }

    std::shared_ptr<SimulatedVxpDevice> hub_peer_ =
        std::make_shared<SimulatedVxpDevice>(SimulatedVxpDevice::Protocol::Arbalest);
    std::shared_ptr<SimBridgeHub> bridge_;
    std::shared_ptr<SimulatedTransport> hub_transport_;
    std::shared_ptr<portix::IDevice> hub_device_;
};

// The chunks of the packets that crossed the bridge in one direction, put
// together: each packet is a control byte and a chunk.
Bytes joined_chunks(const std::vector<SimBridgeHub::LogEntry>& log,
                    SimBridgeHub::LogEntry::Direction direction) {
    Bytes joined;
    for (const auto& entry : log) {
        if (entry.direction == direction && !entry.bytes.empty()) {
            joined.insert(joined.end(), entry.bytes.begin() + 1, entry.bytes.end());
        }
    }
    return joined;
}

TEST_F(BridgeAccessories, RequestOfABridgeAccessoryTravelsInPacketsAndItsReplyComesBackWhole) {
    plug_hub();
    auto peer = std::make_shared<SimulatedVxpDevice>(SimulatedVxpDevice::Protocol::Arbalest);
    bridge_->add_subdevice(2, peer);
    ASSERT_TRUE(log_.wait_for(2));
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"+arb-hub", "+arb-hub:2"}));
    const auto accessory = log_.device(1);
    ASSERT_NE(accessory, nullptr);
    EXPECT_EQ(accessory->name(), "Accessory #2");
    // Discovery of the accessory ran through the bridge.
    ASSERT_NE(get_in_time(accessory->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 4)),
              nullptr);
    const auto entries = manager_->config_items();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].connection_type, 5);
    EXPECT_EQ(entries[0].packet_size, SimBridgeHub::kMaxMtu);

    bridge_->clear_log();
    // Longer than one packet of the MTU: it crosses in pieces.
    Bytes frame(20, 0x00);
    frame[0] = 0x11;
    frame[1] = 0xFF;
    frame[3] = static_cast<portix::Byte>(accessory->software_id());
    frame[5] = 0x01;
    const auto reply = get_in_time(accessory->request_async(frame, 0, {}, {}, 0, 0));
    const auto log = bridge_->bridge_log();
    using Direction = SimBridgeHub::LogEntry::Direction;
    EXPECT_GT(std::count_if(log.begin(), log.end(),
                            [](const auto& e) { return e.direction == Direction::ToAccessory; }),
              1);
    for (const auto& entry : log) {
        EXPECT_EQ(entry.slot, 2);
        EXPECT_LE(entry.bytes.size(), SimBridgeHub::kMaxMtu);
    }
    EXPECT_EQ(joined_chunks(log, Direction::ToAccessory), Bytes(frame.begin() + 2, frame.end()));
    Bytes expected{0x12, 0xFF};
    const auto from = joined_chunks(log, Direction::FromAccessory);
    expected.insert(expected.end(), from.begin(), from.end());
    EXPECT_EQ(reply, expected);
    ASSERT_GE(reply.size(), 5u);
    EXPECT_EQ(reply[2], 0x00);
    EXPECT_EQ(reply[4], peer->index_of(SimulatedVxpDevice::kFeatureSetId).value());

    // The hub leaves with its accessory.
    system_bus_->unplug(hub_transport_);
    ASSERT_TRUE(log_.wait_for(4));
    EXPECT_TRUE(accessory->is_closed());
    EXPECT_TRUE(manager_->devices().empty());
}

} // namespace
} // namespace ffbtest::manager
