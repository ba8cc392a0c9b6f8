// Road A: the manager's system bus is a scriptable bus whose device is a
// simulated transport in front of the simulated wheel. Plugging a wheel puts
// a new transport (a new device, as after a real replug) on the bus.
#pragma once

#include "tests/common/SystemBusSeam.hpp"
#include "tests/sim/FakeHardwareBus.hpp"
#include "tests/sim/SimulatedTransport.hpp"
#include "tests/vxp_driver/end_to_end/SimulatedWheel.hpp"

#include <chrono>
#include <memory>
#include <string>

namespace ffbtest::vxp {

class UsbRoad {
public:
    static constexpr std::uint16_t kProduct = 0x1A01;
    // The wheel's HID interface as DirectInput names it; the library keeps
    // it lower-case as its device id.
    static const std::wstring kPath;

    // Installs the bus for managers made while the road lives.
    UsbRoad();

    // Puts `wheel` on the bus: listed only when the manager has not looked
    // yet, announced by a plug event otherwise.
    // `frame_latency`: how long each frame takes on the bus (0: none).
    void plug(std::shared_ptr<SimulatedWheel> wheel, bool announce = true,
              std::chrono::microseconds frame_latency = {});
    void unplug();
    // The transport carries everything by itself.
    void settle() {}

    std::shared_ptr<SimulatedTransport> transport() const { return transport_; }

private:
    std::shared_ptr<FakeHardwareBus> bus_ = std::make_shared<FakeHardwareBus>();
    SystemBusScope scope_;
    std::shared_ptr<SimulatedTransport> transport_;
};

} // namespace ffbtest::vxp
