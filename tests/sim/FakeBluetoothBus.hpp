// A scriptable Bluetooth bus as the Windows HID bus lists it: an
// portix::IHardwareBus that is also an portix::IBluetoothBus. The test maps
// device paths to Bluetooth devices and adds and removes radios by hand; the
// external radio events are notified on the calling thread.
#pragma once

#include "device/interfaces/IBluetoothBus.hpp"
#include "device/interfaces/IHardwareBus.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ffbtest {

class FakeBluetoothDevice;

class FakeBluetoothBus : public portix::IHardwareBus,
                         public portix::IBluetoothBus,
                         public std::enable_shared_from_this<FakeBluetoothBus> {
public:
    // ---- portix::IIHardwareBus: it carries no hardware devices ----
    std::vector<std::shared_ptr<portix::IHardwareDevice>> devices() override { return {}; }

    // ---- portix::IIBluetoothBus ----
    std::shared_ptr<portix::IBluetoothDevice> device(std::string key) override;

    // The Bluetooth device behind a hardware device's path; null forgets it.
    void set_device(const std::string& path, std::shared_ptr<FakeBluetoothDevice> device);
    // Whether the radio is present; "unknown": whether any radio is.
    bool has_radio(const std::string& radio) const;

    // Adds or removes the radio, then raises the external event.
    void add_radio(const std::string& radio);
    void remove_radio(const std::string& radio);

    int lookups() const { return lookups_.load(); }
    unsigned radio_subscribers() {
        return Producer<RadioArrivalRemovalExternal>::subscriber_count();
    }

private:
    mutable std::mutex bus_mutex_; // guards devices_ and radios_
    std::map<std::string, std::shared_ptr<FakeBluetoothDevice>> devices_;
    std::set<std::string> radios_;
    std::atomic<int> lookups_{0};
};

} // namespace ffbtest
