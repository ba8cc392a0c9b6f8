// A library device in front of the simulated wheel, with its force-feedback
// and RPM indicator features, and a DirectInput device whose effect store
// the wrapper reads.
#pragma once

#include "features/wheel/interfaces/IFeature807ARpmIndicator.hpp"
#include "features/wheel/interfaces/IFeature8123ForceFeedback.hpp"
#include "tests/sim/FakeDevice.hpp"
#include "tests/sim/SimWheelForceFeedback.hpp"
#include "tests/sim/SimWheelRpmIndicator.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/vxp_driver/FakeDirectInputDevice.hpp"

#include <cstdint>
#include <memory>

namespace ffbtest::vxp {

struct SimulatedWheelDevice {
    // The simulated wheel's features are installed before the library device makes its feature
    // objects, because make needs each feature_index. Forwarding is set up in between. With
    // with_rpm false, rpm stays null and no 0x807A feature is made.
    explicit SimulatedWheelDevice(int product_id = 0x1A0E, bool with_rpm = true) {
        FakeDevice::Options options;
        options.product_id = product_id;
        device = FakeDevice::create(options);
        force = install_wheel_force_feedback(*simulated);
        if (with_rpm) {
            rpm = install_wheel_rpm_indicator(*simulated);
        }
        device->forward_to(simulated);
        device->make<portix::IFeature8123ForceFeedback>(0x8123, force->feature_index());
        if (with_rpm) {
            device->make<portix::IFeature807ARpmIndicator>(0x807A, rpm->feature_index());
        }
    }

    // The big-endian 16-bit value at `offset` of a stored record.
    std::int16_t word_at(std::uint8_t slot, std::size_t offset) const {
        // A missing slot or a record too short for two bytes at offset reads as 0 instead of
        // throwing. For example, bytes 0xE0 0x01 give 0xE001, which is -0x1FFF as int16.
        const auto stored = force->effect(slot);
        if (!stored || stored->record.size() < offset + 2) {
            return 0;
        }
        const auto& record = stored->record;
        return static_cast<std::int16_t>((record.at(offset) << 8) | record.at(offset + 1));
    }

    // simulated is initialised in the class and declared first, so it already exists when the
    // constructor body dereferences it.
    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimWheelForceFeedback> force;
    std::shared_ptr<SimWheelRpmIndicator> rpm;
    std::shared_ptr<FakeDevice> device;
};

inline std::shared_ptr<FakeDirectInputDevice> MakeDirectInputDevice(std::uint32_t serial,
                                                                    std::wstring path = {}) {
    Norv::DirectInput::DeviceInfo info;
    // The subtraction is done on the unsigned 32-bit serial, so serial 10000 gives external id 0
    // and a serial below 10000 wraps around.
    info.external_id = serial - 10000;
    info.interface_path = std::move(path);
    return std::make_shared<FakeDirectInputDevice>(serial, info);
}

} // namespace ffbtest::vxp
