// The effect driver as DirectInput holds it, over the library's root object:
// its driver thread pairs wheels by device path (PathPairing) and takes its
// devices from a root of its own, whose manager gets the system bus that the
// program installed (SystemBusScope). Everything is played through the
// driver's COM methods.
#pragma once

#include "Windows/manager/CPortix.hpp"
#include "vxp_driver/driver/Driver.hpp"
#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"
#include "vxp_driver/wheel/WheelRegistry.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ffbtest::vxp {

class DriverOnRoad {
public:
    // Long enough that a synchronous request only ends by its answer.
    static constexpr std::chrono::milliseconds kRequestTimeout{60000};

    // Starts the driver thread and makes the driver.
    DriverOnRoad();
    DriverOnRoad(const DriverOnRoad&) = delete;
    DriverOnRoad& operator=(const DriverOnRoad&) = delete;
    // Releases the driver (which stops its thread), then shuts the root down.
    ~DriverOnRoad();

    IDirectInputEffectDriver& driver() { return *driver_; }
    Norv::ForceFeedback::cPortixForceFeedbackThread& thread() { return *thread_; }

    // DeviceID for the interface `path` (fBegin 1 announces, 0 withdraws).
    HRESULT announce(DWORD external_id, const std::wstring& path, DWORD begin = 1);
    // Waits until everything posted so far has been handled on the driver
    // thread, wheel traffic included.
    void drain();
    // Whether a DirectInput device and a library device are tied to one wheel.
    bool paired() const;
    // The library device of the paired wheel, or null.
    std::shared_ptr<portix::IDevice> wheel_device() const;
    // The library's devices now.
    std::size_t library_devices() { return root_.devices().size(); }

private:
    portix::CPortix root_;
    Norv::Portix::WheelRegistry* registry_ = nullptr; // owned by the thread
    std::shared_ptr<Norv::ForceFeedback::cPortixForceFeedbackThread> thread_;
    Norv::ForceFeedback::Driver* driver_ = nullptr;
};

// Polls `condition` until it holds or `limit` has passed; for states that
// other threads reach with no event to wait on.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

} // namespace ffbtest::vxp
