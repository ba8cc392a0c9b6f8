/*
 * Drives the device manager through a simulated system bus. Covers which hardware it accepts under
 * which options, how devices are announced on plug and unplug, and how option changes, the
 * whitelist and the active state reconnect devices or re-enumerate buses. Also covers how errors
 * and sentry events reach subscribers. The fixture's event log keeps strings such as "+wheel",
 * "-wheel", "config 5=1" or "active 0", together with the device of each event. Case tables make
 * and drop a manager per case, so no option or device carries over. An empty on_queue task runs
 * before checks that nothing more was announced.
 */
#include "ManagerFixture.hpp"

#include "Windows/manager/ManagerDeviceHost.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/Device.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <stdexcept>

namespace ffbtest::manager {
namespace {

using portix::ConfigItem;

class Devices : public ManagerTest {};

TEST_F(Devices, AWheelThatComesGoesAndComesBackIsAnnouncedInOrder) {
    start();
    auto peer = std::make_shared<SimulatedVxpDevice>();
    SimulatedTransport::Options o;
    o.id = "wheel";
    o.bus = system_bus_;
    auto first = SimulatedTransport::create(peer, o);
    system_bus_->plug(first);
    ASSERT_TRUE(log_.wait_for(1));
    auto device = log_.device(0);
    ASSERT_NE(device, nullptr);
    // The manager gives each device it makes its own software id.
    EXPECT_EQ(device->software_id(), static_cast<int>(manager_->software_id()));
    // The device the manager made speaks to the wheel.
    EXPECT_NE(get_in_time(device->feature_by_id_async(SimulatedVxpDevice::kFeatureSetId, 3)),
              nullptr);
    EXPECT_EQ(manager_->devices(), std::vector<std::shared_ptr<portix::IDevice>>{device});
    EXPECT_TRUE(manager_->devices_on_bus(device).empty());

    system_bus_->unplug(first);
    ASSERT_TRUE(log_.wait_for(2));
    EXPECT_TRUE(device->is_closed());
    EXPECT_TRUE(manager_->devices().empty());

    auto again = SimulatedTransport::create(peer, o);
    system_bus_->plug(again);
    ASSERT_TRUE(log_.wait_for(3));
    EXPECT_EQ(log_.events("+"), (std::vector<std::string>{"+wheel", "+wheel"}));
    // The removal entry holds the first device and the return holds a new one; a device is never
    // reused after it leaves.
    const auto announced = log_.devices();
    EXPECT_EQ(log_.events(), (std::vector<std::string>{"+wheel", "-wheel", "+wheel"}));
    ASSERT_EQ(announced.size(), 3u);
    EXPECT_EQ(announced[1], device);
    EXPECT_NE(announced[2], device);
    EXPECT_EQ(manager_->devices(), std::vector<std::shared_ptr<portix::IDevice>>{announced[2]});

    // A second plug of a present device makes nothing and says nothing.
    system_bus_->plug(again);
    // Waits for the queue before counting, so a late announcement of the repeated plug would be
    // seen.
    on_queue([] {});
    EXPECT_EQ(log_.events().size(), 3u);
}

struct Acceptance {
    const char* what;
    int connection_type;
    std::uint16_t product;
    std::vector<ConfigItem> options;
    bool accepted;
    int device_index = 0;
    bool opens = true;
};

TEST_F(Devices, HardwareIsAcceptedByItsConnectionTypeAndTheOptionsThatEnableIt) {
    // Type 0 product 0x1A01 needs UsbDevices, type 0 product 0xAB50 is accepted with Receivers,
    // and type 1 needs Receivers. Type 2 needs BluetoothClassic and type 3 needs
    // BluetoothLowEnergy. Types 4, 5 and 6 need no option. Product 0 is refused, and so is a
    // device that fails to open, except type 2 with device index 2, which is accepted unopened.
    const std::vector<Acceptance> cases{
        {"usb without option 7", 0, 0x1A01, {}, false},
        {"usb with option 7", 0, 0x1A01, {ConfigItem::UsbDevices}, true},
        {"receiver range with option 6", 0, 0xAB50, {ConfigItem::Receivers}, true},
        {"receiver range with neither", 0, 0xAB50, {}, false},
        {"behind a receiver without 6", 1, 0x1A01, {ConfigItem::UsbDevices}, false},
        {"behind a receiver with 6", 1, 0x1A01, {ConfigItem::Receivers}, true},
        {"classic Bluetooth without 0", 2, 0x1A01, {ConfigItem::BluetoothLowEnergy}, false},
        {"classic Bluetooth with 0", 2, 0x1A01, {ConfigItem::BluetoothClassic}, true},
        {"Bluetooth LE with 1", 3, 0x1A01, {ConfigItem::BluetoothLowEnergy}, true},
        {"Bluetooth LE without 1", 3, 0x1A01, {ConfigItem::BluetoothClassic}, false},
        {"GATT always", 4, 0x1A01, {}, true},
        {"accessory always", 5, 0x1A01, {}, true},
        {"unrecognised always", 6, 0x1A01, {}, true},
        {"product id 0", 0, 0x0000, {ConfigItem::UsbDevices}, false},
        {"does not open", 0, 0x1A01, {ConfigItem::UsbDevices}, false, 0, false},
        {"runtime Bluetooth unopened", 2, 0x1A01, {ConfigItem::BluetoothClassic}, true, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        make_manager();
        // The device is on the bus before any option is set, so acceptance must follow each later
        // config_set.
        auto device = hardware("device", c.product, c.connection_type, c.device_index);
        device->set_open_result(c.opens);
        system_bus_->set_devices({device});
        for (auto option : c.options) {
            ASSERT_TRUE(manager_->config_set(option, true));
        }
        EXPECT_EQ(manager_->devices().size(), c.accepted ? 1u : 0u);
        drop_manager();
    }
}

TEST_F(Devices, AWhitelistKeepsDevicesOffItWithoutTheirReports) {
    auto wheel = hardware("wheel", 0x1A01);
    system_bus_->set_devices({wheel});
    start();
    auto device = manager_->devices().at(0);
    ASSERT_TRUE(device->connected());
    // Unlisted, the wheel is connected and the manager holds one subscription to its reads. A
    // whitelist without the wheel reconnects it as a new device that still connects but drops that
    // subscription. Listing 0x1A01 again brings the one subscription back after a third
    // announcement.
    EXPECT_EQ(
        static_cast<portix::Producer<portix::IIHardwareDevice::Read>&>(*wheel).subscriber_count(),
        1u);

    // A device not on the list is still made and announced.
    manager_->set_whitelist({{0x2E4B, 0x1A02}});
    ASSERT_TRUE(eventually([&] { return log_.events("+").size() == 2; }));
    auto listed = manager_->devices().at(0);
    EXPECT_NE(listed, device);
    ASSERT_TRUE(listed->connected());
    EXPECT_EQ(
        static_cast<portix::Producer<portix::IIHardwareDevice::Read>&>(*wheel).subscriber_count(),
        0u);

    manager_->set_whitelist({{0x2E4B, 0x1A01}});
    ASSERT_TRUE(eventually([&] { return log_.events("+").size() == 3; }));
    ASSERT_TRUE(manager_->devices().at(0)->connected());
    EXPECT_EQ(
        static_cast<portix::Producer<portix::IIHardwareDevice::Read>&>(*wheel).subscriber_count(),
        1u);
}

TEST_F(Devices, OptionsThatSelectBusesOrDeviceSettingsReconnect) {
    // Options whose change must remove and re-add the wheel. Every other option from 0 to 18 must
    // change without a removal.
    const std::set<int> reconnecting{0, 1, 2, 3, 6, 7, 8, 13, 14, 15, 17, 18};
    for (int option = 0; option <= 18; ++option) {
        SCOPED_TRACE(option);
        EventLog log;
        make_manager();
        system_bus_->set_devices({hardware("wheel")});
        ASSERT_TRUE(manager_->config_set(ConfigItem::UsbDevices, true));
        log.subscribe_all(*manager_);
        ASSERT_EQ(manager_->devices().size(), 1u);
        const auto item = static_cast<ConfigItem>(option);
        // changed is the opposite of the current value, so the first set repeats the current value
        // and the second flips it. An option now off must log "config N=1" exactly once.
        const bool changed = !manager_->config_value(item);
        // The same value again changes nothing.
        ASSERT_TRUE(manager_->config_set(item, !changed));
        ASSERT_TRUE(manager_->config_set(item, changed));
        const auto events = log.events();
        const std::string config = "config " + std::to_string(option) + "=" + (changed ? "1" : "0");
        EXPECT_EQ(std::count(events.begin(), events.end(), config), 1);
        EXPECT_EQ(!log.events("-").empty(), reconnecting.count(option) != 0);
        log.unsubscribe_all(*manager_);
        drop_manager();
    }
}

TEST_F(Devices, ActiveStateIsAnnouncedAndWakesTheEnumeratedBuses) {
    start();
    const int enumerations = system_bus_->enumerations();
    EXPECT_TRUE(manager_->active());
    ASSERT_TRUE(manager_->set_active(false));
    ASSERT_TRUE(manager_->set_active(false));
    EXPECT_FALSE(manager_->active());
    ASSERT_TRUE(manager_->set_active(true));
    ASSERT_TRUE(manager_->set_active(true));
    EXPECT_TRUE(manager_->active());
    // A repeated false is not announced, but each true is, giving "active 1" twice. Each true also
    // makes the bus enumerate again, so enumerations rise by two.
    EXPECT_EQ(log_.events("active"),
              (std::vector<std::string>{"active 0", "active 1", "active 1"}));
    ASSERT_TRUE(eventually([&] { return system_bus_->enumerations() == enumerations + 2; }));
}

TEST_F(Devices, TheSoftwareIdKeepsOneToFifteenAndDrawsTenToFourteenOtherwise) {
    make_manager();
    struct Case {
        unsigned given;
        unsigned low;
        unsigned high;
    };
    // Ids from 1 to 15 are kept as given. Zero, 16 and 0xFFFFFFFF are replaced by a drawn value
    // from 10 to 14.
    for (const Case c : {Case{0, 10, 14}, Case{16, 10, 14}, Case{15, 15, 15}, Case{1, 1, 1},
                         Case{0xFFFFFFFF, 10, 14}}) {
        SCOPED_TRACE(c.given);
        manager_->set_software_id(c.given);
        EXPECT_GE(manager_->software_id(), c.low);
        EXPECT_LE(manager_->software_id(), c.high);
    }
}

TEST_F(Devices, TheManagerLeavesTheProcesssRandomGeneratorAlone) {
    std::srand(4711);
    const int first = std::rand();
    const int second = std::rand();
    // Reseeding before the manager exists means the next two draws match the earlier ones only if
    // the manager neither seeds nor draws from std::rand.
    std::srand(4711);
    make_manager();
    manager_->set_software_id(0);
    manager_->set_software_id(99);
    EXPECT_EQ(std::rand(), first);
    EXPECT_EQ(std::rand(), second);
}

TEST_F(Devices, ThePersistenceDirectoryEndsInASeparator) {
    start();
    // A path without a trailing separator gets "/" appended, a trailing backslash already counts
    // as one, and an empty path stays empty. Each set reaches the bus.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"C:\\cache", "C:\\cache/"},
        {"C:\\cache\\", "C:\\cache\\"},
        {"/tmp/cache/", "/tmp/cache/"},
        {"", ""},
    };
    for (const auto& [given, stored] : cases) {
        SCOPED_TRACE(given);
        ASSERT_TRUE(manager_->set_persist(given));
        ASSERT_FALSE(system_bus_->persisted().empty());
        EXPECT_EQ(system_bus_->persisted().back(), stored);
    }
}

TEST_F(Devices, DisablingTheBluetoothLeScanSwitchesOptionFiveForItsTime) {
    make_manager();
    log_.subscribe_to<portix::IIDeviceManager::ConfigChanged>(*manager_);
    manager_->disable_blescan(0);
    // Each call switches BleScan on, announced as "config 5=1", for the given number of seconds,
    // then off again.
    ASSERT_TRUE(eventually([&] { return log_.events().size() == 2; }));
    EXPECT_FALSE(manager_->config_value(ConfigItem::BleScan));

    // A second call cuts the first wait short; the option goes off when the
    // last wait ends.
    manager_->disable_blescan(3600);
    // BleScan is already on from the hour-long call, so this call adds no new announcement. Its
    // zero wait ends the hour early and the option goes off, for four events in all.
    manager_->disable_blescan(0);
    ASSERT_TRUE(eventually([&] { return log_.events().size() == 4; }));
    on_queue([] {});
    EXPECT_EQ(log_.events(),
              (std::vector<std::string>{"config 5=1", "config 5=0", "config 5=1", "config 5=0"}));
    EXPECT_FALSE(manager_->config_value(ConfigItem::BleScan));
}

TEST_F(Devices, UnreportedErrorsAndSentryEventsReachTheirSubscribers) {
    make_manager();
    log_.subscribe_to<portix::IIDeviceManager::UnreportedError>(*manager_);
    log_.subscribe_to<portix::IIDeviceManager::SentryEvent>(*manager_);
    portix::set_last_error(portix::ErrorCode::Success, nullptr, 0);
    // Not announced while the last error is Success. "loud" is announced with the last error's
    // code as a number, and its message "write failed" becomes the details.
    manager_->unreported_error("quiet");
    portix::set_last_error(portix::ErrorCode::WriteError, "write failed", 31);
    manager_->unreported_error(std::string("loud").c_str());
    // A sentry event with the last flag true is logged with a trailing "!".
    manager_->sentry_event(portix::IIDeviceManager::SentryEvent::Severity::Warning,
                           portix::IIDeviceManager::SentryEvent::Category::Device, "odd", true);
    // What a device reports reaches the manager's subscribers too.
    manager_->device_host()->sentry_event(3, 1, "device pid 0x1A01 after 2 no response", false);
    ASSERT_TRUE(log_.wait_for(3));
    EXPECT_EQ(log_.events(),
              (std::vector<std::string>{"error loud 40", "sentry 2 1 odd !",
                                        "sentry 3 1 device pid 0x1A01 after 2 no response"}));
    EXPECT_EQ(log_.details(), std::vector<std::string>{"write failed"});
}

TEST_F(Devices, ADeviceThatFailsWhileItIsMadeLeavesNothingBehind) {
    std::atomic<bool> fail{true};
    portix::DeviceManagerOptions options;
    // While fail is set, making the device's timer throws. The device is then closed, never kept
    // and never announced.
    options.make_device_timer = [&](int id) -> std::shared_ptr<portix::ITimer> {
        if (fail.load()) {
            throw portix::PortixExceptionUnexpectedException("no timer");
        }
        return std::make_shared<FakeTimer>(id);
    };
    make_manager(options);
    start();
    auto wheel = hardware("wheel");
    system_bus_->plug(wheel);
    on_queue([] {});
    EXPECT_TRUE(manager_->devices().empty());
    EXPECT_GE(wheel->close_count(), 1);

    // Its unplug announces nothing; a later plug is judged afresh.
    system_bus_->unplug(wheel);
    on_queue([] {});
    EXPECT_TRUE(log_.events("-").empty());
    // Once the timer can be made, the same hardware plugged again is announced exactly once.
    fail.store(false);
    system_bus_->plug(wheel);
    ASSERT_TRUE(eventually([&] { return log_.events("+").size() == 1; }));
    EXPECT_EQ(device_ids(), std::vector<std::string>{"wheel"});
}

// A device whose driver stack throws what the library never throws itself.
class ThrowingHardware : public FakeHardwareDevice {
public:
    using FakeHardwareDevice::FakeHardwareDevice;
    // Throws a standard library exception instead of a portix one.
    bool open() override { throw std::length_error("odd device"); }
};

TEST_F(Devices, ADeviceThatThrowsWhileItIsPluggedIsReportedAndTheOthersStillArrive) {
    start();
    FakeHardwareDevice::Options o;
    o.id = "odd";
    o.bus = system_bus_;
    system_bus_->plug(std::make_shared<ThrowingHardware>(o));
    system_bus_->plug(hardware("wheel"));
    ASSERT_TRUE(eventually([&] { return log_.events("+").size() == 1; }));
    // The throw is reported as an unreported error named after DeviceManager::onPlug with code 62.
    // The manager keeps going, so the wheel plugged after it still arrives.
    EXPECT_EQ(log_.events("error"), std::vector<std::string>{"error DeviceManager::onPlug 62"});
    EXPECT_EQ(device_ids(), std::vector<std::string>{"wheel"});
}

TEST_F(Devices, TheFirstHalfOfABluetoothLeDeviceIsHiddenAndNeverAnnounced) {
    make_manager();
    for (auto option : {ConfigItem::BluetoothLowEnergy, ConfigItem::BluetoothLeGatt,
                        ConfigItem::BluetoothLePairing}) {
        ASSERT_TRUE(manager_->config_set(option, true));
    }
    start(false);
    // With the three Bluetooth LE options on, product 0x1B01 with device index 1 stays hidden and
    // only its index 2 partner is announced. Product 0x1B40 with index 1 is shown.
    auto first = hardware("half 1", 0x1B01, 3, 1);
    auto second = hardware("half 2", 0x1B01, 3, 2);
    auto shown = hardware("shown 1", 0x1B40, 3, 1);
    system_bus_->plug(first);
    system_bus_->plug(second);
    system_bus_->plug(shown);
    ASSERT_TRUE(eventually([&] { return log_.events("+").size() == 2; }));
    EXPECT_EQ(log_.events("+"), (std::vector<std::string>{"+half 2", "+shown 1"}));
    EXPECT_EQ(device_ids(), (std::vector<std::string>{"half 2", "shown 1"}));

    system_bus_->unplug(first);
    system_bus_->unplug(second);
    ASSERT_TRUE(eventually([&] { return !log_.events("-").empty(); }));
    on_queue([] {});
    // Unplugging both halves announces only the removal of the half that was shown.
    EXPECT_EQ(log_.events("-"), std::vector<std::string>{"-half 2"});
}

} // namespace
} // namespace ffbtest::manager
