// The driver thread with the real wheel registry in front of the simulated
// wheel: effects reach the wheel's slots, the wheel's expiries reach the
// effect store, and requests are answered by the wheel.
#include "tests/common/Present.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/FakeDeviceSource.hpp"
#include "tests/vxp_driver/FakePairing.hpp"
#include "tests/vxp_driver/SimulatedWheelDevice.hpp"
#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"
#include "vxp_driver/wheel/WheelRegistry.hpp"

#include <gtest/gtest.h>

namespace ffbtest::vxp {
namespace {

using Norv::DirectInput::EffectState;
using Norv::ForceFeedback::cPortixForceFeedbackThread;

// The real WheelRegistry is used here; only the device source and the pairing are fakes. The same
// interface path goes to the pairing and to the DirectInput device's info.
TEST(DriverWithSimulatedWheel, EffectsTravelBothWays) {
    const std::wstring path = L"\\\\?\\hid#wheel";
    SimulatedWheelDevice sim;
    auto pairing = std::make_shared<FakePairing>();
    pairing->pair(sim.device.get(), path);
    auto source = std::make_shared<FakeDeviceSource::State>();
    // The simulated wheel is known at start, so it is offered to the registry before any message.
    source->known = {sim.device};
    auto thread = std::make_shared<cPortixForceFeedbackThread>(
        cPortixForceFeedbackThread::Parts{std::make_unique<Norv::Portix::WheelRegistry>(pairing),
                                          std::make_unique<FakeDeviceSource>(source),
                                          {},
                                          std::chrono::milliseconds(60000)});
    ASSERT_TRUE(thread->start());

    Norv::DirectInput::DeviceInfo info;
    info.external_id = 0;
    info.interface_path = path;
    auto device = std::make_shared<FakeDirectInputDevice>(10000, info, thread);
    // Queued after the offer of the simulated wheel, so the registry already knows that wheel when
    // the arrival is handled.
    thread->postDirectInputDeviceArrival(device);

    EffectDescription description;
    // Full magnitude, no offset or phase, and a period of 20000 microseconds (20 ms).
    description.block(DIPERIODIC{10000, 0, 0, 20000});
    DWORD handle = 0;
    ASSERT_TRUE(device->effects().download(EffectId::Triangle, &handle, description.get(),
                                           kAllParameters | DIEP_START, nullptr));
    thread->postUpdateGlobalGain(10000, 5000);
    // Answered by the wheel, after everything queued before it.
    EXPECT_EQ(thread->requestWheelAperture(10000), 900u);
    EXPECT_EQ(sim.force->gain_first(), 0x7FFF);
    // The store put the effect into slot 1, and the simulated wheel holds an effect in that same
    // slot.
    ASSERT_EQ(present(device->effects().find(handle), "the effect of the handle")->slot(), 1u);
    // 3 is the type the conversion tests expect for a Triangle effect.
    EXPECT_EQ(present(sim.force->effect(1), "the wheel's effect in slot 1")->type, 3);
    EXPECT_EQ(present(sim.force->effect(1), "the wheel's effect in slot 1")->state, 2);

    // The wheel reports slot 1 as expired. The next request acts as a barrier, so the store has
    // seen the expiry before the state is checked.
    sim.force->expire({1});
    EXPECT_EQ(thread->requestWheelAperture(10000), 900u);
    EXPECT_EQ(present(device->effects().find(handle), "the effect of the handle")->state(),
              EffectState::Stopped);

    // Stops the thread while sim and the other locals are still alive.
    thread->stop();
}

} // namespace
} // namespace ffbtest::vxp
