#pragma once

#include "tests/common/BoundedThread.hpp"
#include "tests/sim/SimTypes.hpp"
#include "tests/winrtsim/FakeGattCharacteristic.hpp"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest {
class SimulatedVxpDevice;
}

namespace ffbtest::winrt {

// Carries VXP traffic between a GATT characteristic and a simulated VXP
// device, as the device's firmware does over the air: each 18-byte value
// written becomes the frame [0x11, 0xFF, value...] for the simulated device,
// and each report the device sends (replies and unsolicited reports) is
// notified as its bytes after the report id and device index. Notifications
// go out on the channel's own thread, like the runtime's.
class FakeGattReportChannel {
public:
    FakeGattReportChannel(ComPtr<FakeGattCharacteristic> characteristic,
                          std::shared_ptr<SimulatedVxpDevice> device);
    ~FakeGattReportChannel();
    FakeGattReportChannel(const FakeGattReportChannel&) = delete;
    FakeGattReportChannel& operator=(const FakeGattReportChannel&) = delete;

    // The values notified so far (those sent while notifications were off
    // are lost, as on the air).
    std::vector<Bytes> notified() const;

private:
    void on_write(const Bytes& value);
    void queue(const Bytes& report);
    void run();

    const ComPtr<FakeGattCharacteristic> characteristic_;
    const std::shared_ptr<SimulatedVxpDevice> device_;
    mutable std::mutex queue_mutex_; // guards the four fields below
    std::condition_variable wake_;
    std::deque<Bytes> pending_;
    std::vector<Bytes> notified_;
    bool stopping_ = false;
    BoundedThread worker_;
};

} // namespace ffbtest::winrt
