/*
 * Maps numbers to GATT devices for the process, with each access under one mutex. Numbers come
 * from a counter that starts at 1.
 */
#include "Windows/bluetooth/GattEventTargets.hpp"

#include <utility>

namespace portix {

GattEventTargets& GattEventTargets::process() {
    // Never destroyed: a late event may arrive while the process exits.
    static auto* targets = new GattEventTargets;
    return *targets;
}

std::uintptr_t GattEventTargets::add(std::weak_ptr<GattDevice> device) {
    std::lock_guard lock(targets_mutex_);
    const std::uintptr_t number = next_++;
    targets_[number] = std::move(device);
    return number;
}

void GattEventTargets::remove(std::uintptr_t number) {
    std::lock_guard lock(targets_mutex_);
    targets_.erase(number);
}

std::shared_ptr<GattDevice> GattEventTargets::find(std::uintptr_t number) {
    std::lock_guard lock(targets_mutex_);
    auto it = targets_.find(number);
    // Locking the weak entry under the mutex means a device in destruction is either held for the
    // caller or reported gone.
    return it != targets_.end() ? it->second.lock() : nullptr;
}

} // namespace portix
