#pragma once

#include "vxp_driver/directinput/DeviceInfo.hpp"
#include "vxp_driver/directinput/DirectInputDevice.hpp"

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace Norv::ForceFeedback {

class cPortixForceFeedbackThread;

// The DirectInput devices one driver object was told of, in order of
// announcement, with the driver thread that serves them. Destroying the list
// stops the thread.
class DeviceList {
public:
    static constexpr std::uint32_t FirstSerialNumber = 10000;

    // The thread is started already.
    explicit DeviceList(std::shared_ptr<cPortixForceFeedbackThread> thread);
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    ~DeviceList();

    // A known interface path keeps its device (serial number, effects) and
    // takes the new identity; an unknown one gets a new device. Either way
    // the driver thread learns of the arrival. Returns the serial number.
    std::uint32_t attach_device(const DirectInput::DeviceInfo& info);
    // Removes the first device with that external id; false when none.
    bool detach_device(const DirectInput::DeviceInfo& info);

    // The first device with that external id, or null.
    std::shared_ptr<DirectInput::Device> find_device(std::uint32_t external_id) const;
    // The first device whose interface path is exactly that one, or null.
    std::shared_ptr<DirectInput::Device>
    find_device_by_path(const DirectInput::DeviceInfo& info) const;

    cPortixForceFeedbackThread& thread() const { return *thread_; }

private:
    const std::shared_ptr<cPortixForceFeedbackThread> thread_;
    std::mutex attach_mutex_;                 // serialises attaching and detaching
    mutable std::recursive_mutex list_mutex_; // guards devices_ and next_serial_
    std::list<std::shared_ptr<DirectInput::Device>> devices_;
    std::uint32_t next_serial_ = FirstSerialNumber;
};

} // namespace Norv::ForceFeedback
