#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace portix {

class GattDevice;

// The GATT devices that value-change events may reach, by number. The
// Bluetooth stack hands each event the context it was registered with and
// may still do so after the registration is gone; a number that no longer
// maps to a live device is then ignored. Process-wide because the stack's
// callback has nothing else to start from.
class GattEventTargets {
public:
    static GattEventTargets& process();

    // A new number for `device`, never 0 and never given out before.
    std::uintptr_t add(std::weak_ptr<GattDevice> device);
    void remove(std::uintptr_t number);
    // The device, held for the caller, or null when it is gone.
    std::shared_ptr<GattDevice> find(std::uintptr_t number);

private:
    std::mutex targets_mutex_; // guards the two fields below
    std::map<std::uintptr_t, std::weak_ptr<GattDevice>> targets_;
    std::uintptr_t next_ = 1;
};

} // namespace portix
