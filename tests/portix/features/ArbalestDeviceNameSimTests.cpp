// The device name (0x0101) read, set and followed on the simulated Arbalest
// device: the set name comes back as the device's change event, the device's
// own refusal passes through, and a name longer than one report carries keeps
// its length with zeros where the report cut it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "features/arbalest/interfaces/IFeature0101DeviceName.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"
#include "tests/sim/SimArbalestDeviceName.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

struct SimFixture {
    explicit SimFixture(SimArbalestDeviceName::Options options = {}) {
        sim = install_arbalest_device_name(*simulated, std::move(options));
        device->forward_to(simulated);
        name = make_arbalest<IFeature0101DeviceName>(device, 0x0101, sim->feature_index());
    }

    std::shared_ptr<SimulatedVxpDevice> simulated =
        std::make_shared<SimulatedVxpDevice>(SimulatedVxpDevice::Protocol::Arbalest);
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<SimArbalestDeviceName> sim;
    std::shared_ptr<IFeature0101DeviceName> name;
};

class NameChanges : public Subscriber<IIFeature0101DeviceName::Event> {
public:
    void onDeviceNameChange(std::string name) override { names.push_back(name); }
    std::vector<std::string> names;
};

TEST(ArbalestDeviceNameSim, ANameSetIsAnnouncedAndReadBack) {
    SimFixture f({.name = "Earbuds", .default_name = "Factory", .max_length = 12});
    ASSERT_TRUE(f.name);
    NameChanges changes;
    changes.subscribe(f.name, immediate_executor());

    EXPECT_EQ(get_in_time(f.name->getMaxLength()), 12);
    EXPECT_EQ(get_in_time(f.name->getDefaultName()).name, "Factory");
    const auto before = get_in_time(f.name->getName());
    EXPECT_EQ(before.byte0, 0x01u);
    EXPECT_EQ(before.name, "Earbuds");

    get_in_time(f.name->setName("Studio"));
    EXPECT_EQ(f.sim->name(), "Studio");
    EXPECT_EQ(changes.names, std::vector<std::string>{"Studio"});
    EXPECT_EQ(get_in_time(f.name->getName()).name, "Studio");
}

TEST(ArbalestDeviceNameSim, TheDevicesRefusalPassesThrough) {
    SimFixture f({.max_length = 4});
    EXPECT_EQ(failure_of(f.name->setName("Studio")).code, ErrorCode::ArbppInvalidParam);
    EXPECT_EQ(f.sim->name(), "Earbuds");
}

TEST(ArbalestDeviceNameSim, ANameLongerThanAReportKeepsItsLength) {
    // 20 bytes behind byte 0 and the length byte: the report carries 14.
    SimFixture f({.name = "ABCDEFGHIJKLMNOPQRST", .max_length = 32});
    EXPECT_EQ(get_in_time(f.name->getName()).name, "ABCDEFGHIJKLMN" + std::string(6, '\0'));
}

} // namespace
} // namespace ffbtest::features
