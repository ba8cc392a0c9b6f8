#pragma once

#include "Windows/hid/IWin32System.hpp"
#include "device/interfaces/IHardwareBus.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace portix {

class GattDevice;
class Win32Bus;

// The Bluetooth LE devices that offer the VXP GATT service, found as device
// interfaces whose class is the service UUID. A secondary bus of the
// Windows HID bus: it learns of arrivals and removals through the HID bus's
// window, on which it registers for its interface class at its first use.
// It keeps no devices: every listing and every message makes new
// GattDevice objects, identified by their interface path.
class GattBus : public IHardwareSecondaryBus, public std::enable_shared_from_this<GattBus> {
public:
    // Runs on `system_bus`'s job queue; registers nothing yet.
    explicit GattBus(const std::shared_ptr<Win32Bus>& system_bus);
    ~GattBus() override;

    // ---- IHardwareBus ----
    // The present devices that open (each opened and closed again); an
    // empty list with the last error Success when there are none.
    std::vector<std::shared_ptr<IHardwareDevice>> devices() override;

    // ---- IHardwareSecondaryBus, on the HID bus's window thread ----
    void on_device_change(unsigned event, void* header) override;

    // ---- for the devices ----
    // Whether the path is still listed; announces it unplugged when not.
    bool still_present(const std::string& path);
    void announce_unplug(const std::string& path);

protected:
    void on_subscribe(IIHardwareBus::PlugUnplug* subscriber) override;

private:
    // Registers for the interface class on the HID bus's window once; false
    // with ShuttingDown when the HID bus is gone (tried again next time).
    bool ensure_registered();
    std::vector<std::string> interface_paths();
    std::shared_ptr<GattDevice> make_device(const std::string& path);

    const std::weak_ptr<Win32Bus> system_bus_;
    std::mutex registration_mutex_; // guards the four fields below
    bool registered_ = false;
    HWND window_ = nullptr;
    std::shared_ptr<IWin32System> system_;
    HDEVNOTIFY interface_notification_ = static_cast<HDEVNOTIFY>(INVALID_HANDLE_VALUE);
};

} // namespace portix
