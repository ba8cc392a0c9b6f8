/*
 * Implements the fake bus's lookups and radio changes: device paths map to fake Bluetooth devices,
 * radios are a set of names, and one mutex guards both. Radio changes update the set under the
 * lock, then notify the external arrival or removal subscribers on the calling thread after the
 * lock is released.
 */
#include "tests/sim/FakeBluetoothBus.hpp"

#include "tests/sim/FakeBluetoothDevice.hpp"

#include <utility>

namespace ffbtest {

std::shared_ptr<portix::IBluetoothDevice> FakeBluetoothBus::device(std::string key) {
    // Counted before the lookup, so misses count as well.
    ++lookups_;
    std::lock_guard lock(bus_mutex_);
    const auto it = devices_.find(key);
    return it == devices_.end() ? nullptr : it->second;
}

void FakeBluetoothBus::set_device(const std::string& path,
                                  std::shared_ptr<FakeBluetoothDevice> device) {
    std::lock_guard lock(bus_mutex_);
    if (device) {
        devices_[path] = std::move(device);
    } else {
        devices_.erase(path);
    }
}

bool FakeBluetoothBus::has_radio(const std::string& radio) const {
    std::lock_guard lock(bus_mutex_);
    // The name "unknown" asks whether any radio at all is present.
    return radio == "unknown" ? !radios_.empty() : radios_.count(radio) != 0;
}

void FakeBluetoothBus::add_radio(const std::string& radio) {
    {
        std::lock_guard lock(bus_mutex_);
        radios_.insert(radio);
    }
    // The lock is already released, so a subscriber that calls has_radio on this thread does not
    // lock the non-recursive mutex twice.
    Producer<RadioArrivalRemovalExternal>::notify(
        [radio](RadioArrivalRemovalExternal* s) { s->onRadioArrival(radio); },
        "RadioArrivalRemovalInternal::onRadioArrival");
}

void FakeBluetoothBus::remove_radio(const std::string& radio) {
    {
        std::lock_guard lock(bus_mutex_);
        radios_.erase(radio);
    }
    Producer<RadioArrivalRemovalExternal>::notify(
        [radio](RadioArrivalRemovalExternal* s) { s->onRadioRemoval(radio); },
        "RadioArrivalRemovalInternal::onRadioRemoval");
}

} // namespace ffbtest
