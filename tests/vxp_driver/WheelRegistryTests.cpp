// Pairing DirectInput's devices with the library's: whichever arrives first
// makes the wheel, the other is tied to it, and a wheel with neither is
// dropped.
#include "core/immediate_executor.hpp"
#include "tests/common/Present.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/FakePairing.hpp"
#include "tests/vxp_driver/SimulatedWheelDevice.hpp"
#include "vxp_driver/wheel/WheelRegistry.hpp"

#include <gtest/gtest.h>

namespace ffbtest::vxp {
namespace {

using Norv::DirectInput::EffectState;
using Norv::Portix::WheelRegistry;

// Each test starts from one simulated wheel that FakePairing already ties to kPath, so whether a
// DirectInput device joins it depends only on the path the device is made with and the order of
// arrival.
class WheelRegistryPairing : public ::testing::Test {
protected:
    // The pair is registered before anything arrives, so either order of arrival finds it;
    // direct_input carries kPath and matches, while a device with another path or none does not.
    WheelRegistryPairing() { pairing->pair(sim.device.get(), kPath); }

    // Announces the library device; each test calls this at the moment the wheel should appear,
    // before or after the DirectInput side.
    void arrive_wheel() { registry.addPortixDevice(sim.device, portix::immediate_executor()); }

    // Downloads a playing constant force and sends it to the wheel.
    DWORD play_on_wheel(FakeDirectInputDevice& device) {
        EffectDescription description;
        description.block(DICONSTANTFORCE{5000});
        DWORD handle = 0;
        // DIEP_START together with all parameters downloads the effect already playing, and
        // download writes the new handle.
        EXPECT_TRUE(device.effects().download(EffectId::Constant, &handle, description.get(),
                                              kAllParameters | DIEP_START, nullptr));
        // The wheel is looked up by the DirectInput device's serial; the guard below keeps a
        // failed lookup from being dereferenced.
        const auto wheel = registry.findWheel(device.serial_number());
        EXPECT_NE(wheel, nullptr);
        if (wheel) {
            EXPECT_TRUE(wheel->updateEffect(handle));
        }
        return handle;
    }

    static inline const std::wstring kPath = L"\\\\?\\hid#vid_2e4b&pid_1a0e#wheel";
    // Declared before registry, which takes it at construction, so member order makes sure it
    // exists by then.
    std::shared_ptr<FakePairing> pairing = std::make_shared<FakePairing>();
    WheelRegistry registry{pairing};
    SimulatedWheelDevice sim;
    // 10000 is the number the tests pass to findWheel for this device.
    std::shared_ptr<FakeDirectInputDevice> direct_input = MakeDirectInputDevice(10000, kPath);
};

TEST_F(WheelRegistryPairing, AWheelFoundFirstIsPairedWhenDirectInputAnnouncesIt) {
    arrive_wheel();
    ASSERT_EQ(registry.wheels().size(), 1u);
    // A wheel made by the library device alone is not found by serial until a DirectInput device
    // joins it.
    EXPECT_EQ(registry.findWheel(10000), nullptr);
    registry.addDirectInputDevice(direct_input);
    // Still one wheel: the DirectInput device joined the existing wheel instead of making a
    // second.
    ASSERT_EQ(registry.wheels().size(), 1u);

    const DWORD handle = play_on_wheel(*direct_input);
    EXPECT_EQ(present(sim.force->effect(1), "the wheel's effect in slot 1")->state, 2);
    // Expiring slot 1 on the wheel must stop the DirectInput side's effect, so the tie carries
    // notifications back.
    sim.force->expire({1});
    EXPECT_EQ(present(direct_input->effects().find(handle), "the effect of the handle")->state(),
              EffectState::Stopped);
}

TEST_F(WheelRegistryPairing, ADirectInputDeviceAnnouncedFirstGainsTheWheelWhenItArrives) {
    registry.addDirectInputDevice(direct_input);
    ASSERT_EQ(registry.wheels().size(), 1u);
    const auto wheel = registry.findWheel(10000);
    ASSERT_NE(wheel, nullptr);
    // Gain fails while the DirectInput-only wheel has no library device behind it.
    EXPECT_FALSE(wheel->setGlobalGain(5000)) << "no wheel yet";

    arrive_wheel();
    ASSERT_EQ(registry.wheels().size(), 1u);
    const DWORD handle = play_on_wheel(*direct_input);
    // Tied this way, the wheel follows expired forces too.
    sim.force->expire({1});
    EXPECT_EQ(present(direct_input->effects().find(handle), "the effect of the handle")->state(),
              EffectState::Stopped);
}

TEST_F(WheelRegistryPairing, SidesThatDoNotPairMakeWheelsOfTheirOwn) {
    // FakePairing does not know this path, so the two sides stay apart.
    const auto elsewhere = MakeDirectInputDevice(10001, L"\\\\?\\hid#other");
    arrive_wheel();
    registry.addDirectInputDevice(elsewhere);
    EXPECT_EQ(registry.wheels().size(), 2u);
    EXPECT_FALSE(present(registry.findWheel(10001), "wheel 10001")->setGlobalGain(1));
}

TEST_F(WheelRegistryPairing, ADeviceWithoutAnInterfacePathIsNeverTested) {
    arrive_wheel();
    registry.addDirectInputDevice(MakeDirectInputDevice(10002));
    // Without an interface path the registry never consults the pairing, and the device makes a
    // second wheel.
    EXPECT_EQ(pairing->tests(), 0);
    EXPECT_EQ(registry.wheels().size(), 2u);
}

TEST_F(WheelRegistryPairing, TheSameDeviceAnnouncedAgainKeepsItsWheel) {
    arrive_wheel();
    registry.addDirectInputDevice(direct_input);
    // A fresh object with the same serial and path, then the same library device again: neither
    // adds a wheel.
    registry.addDirectInputDevice(MakeDirectInputDevice(10000, kPath));
    registry.addPortixDevice(sim.device, portix::immediate_executor());
    EXPECT_EQ(registry.wheels().size(), 1u);
}

TEST_F(WheelRegistryPairing, AWheelThatComesBackIsTiedToItsDirectInputDeviceAgain) {
    arrive_wheel();
    registry.addDirectInputDevice(direct_input);
    registry.removePortixDevice(sim.device);
    ASSERT_EQ(registry.wheels().size(), 1u) << "DirectInput still holds the device";
    // Gain fails while only the DirectInput side remains.
    EXPECT_FALSE(present(registry.findWheel(10000), "wheel 10000")->setGlobalGain(5000));

    arrive_wheel();
    ASSERT_EQ(registry.wheels().size(), 1u);
    // On the second arrival the pairing ties the library device back to the same wheel, so gain
    // succeeds again.
    EXPECT_TRUE(present(registry.findWheel(10000), "wheel 10000")->setGlobalGain(5000));
}

TEST_F(WheelRegistryPairing, AWheelWithNeitherSideIsDropped) {
    arrive_wheel();
    registry.addDirectInputDevice(direct_input);
    registry.removeDirectInputDevice(direct_input);
    // Withdrawing the DirectInput device ends the lookup by serial at once, but the wheel lives on
    // while the library device does.
    EXPECT_EQ(registry.findWheel(10000), nullptr);
    EXPECT_EQ(registry.wheels().size(), 1u) << "the library device is still there";
    registry.removePortixDevice(sim.device);
    EXPECT_TRUE(registry.wheels().empty());
}

TEST_F(WheelRegistryPairing, ADeviceWithoutWheelFeaturesMakesNoWheel) {
    // A device without wheel features is ignored, so the registry stays empty.
    registry.addPortixDevice(FakeDevice::create(), portix::immediate_executor());
    EXPECT_TRUE(registry.wheels().empty());
}

} // namespace
} // namespace ffbtest::vxp
