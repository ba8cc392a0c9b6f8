// Road B: the manager's system bus is the real Windows HID bus over the
// simulated Windows system; the wheel's HID handle is a named pipe whose far
// end the simulated wheel serves. A replugged wheel is opened anew, on a new
// pipe.
#pragma once

#include "tests/common/SystemBusSeam.hpp"
#include "tests/vxp_driver/end_to_end/SimulatedWheel.hpp"
#include "tests/winsim/FakeHidEndpoint.hpp"
#include "tests/winsim/FakeWin32System.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ffbtest::vxp {

class PipeRoad {
public:
    // A wheel with long reports only: one collection carries the whole device.
    static constexpr std::uint16_t kProduct = 0x1A20;
    static const std::wstring kPath;
    // Bytes after the report id of the wheel's one report (0x11).
    static constexpr std::uint16_t kReportPayload = 63;

    PipeRoad();
    PipeRoad(const PipeRoad&) = delete;
    PipeRoad& operator=(const PipeRoad&) = delete;
    ~PipeRoad();

    // The collection is present (listed) or plugged (announced); the wheel
    // serves every pipe the library opens on it.
    void plug(std::shared_ptr<SimulatedWheel> wheel, bool announce = true);
    void unplug();
    // The road's own thread does it all.
    void settle() {}

private:
    // Serves a newly opened pipe (the library may open the wheel again) and
    // carries the wheel's notifications, which the pipe's server does not.
    void tend();

    std::shared_ptr<windows::FakeWin32System> system_ =
        std::make_shared<windows::FakeWin32System>();
    SystemBusScope scope_;
    std::mutex road_mutex_; // guards the fields below
    bool added_ = false;
    std::shared_ptr<SimulatedWheel> wheel_;
    std::shared_ptr<windows::FakeHidEndpoint> served_;
    bool stop_ = false;
    std::condition_variable stop_signal_;
    std::thread tender_; // last: started when everything else is made
};

} // namespace ffbtest::vxp
