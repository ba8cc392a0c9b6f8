// Construction, destruction and the plain answers of the runtime Bluetooth
// device.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

#include "Windows/winrt/WinRTBluetoothBus.hpp"
#include "Windows/winrt/WinRTBluetoothDeviceCalls.hpp"
#include "Windows/winrt/WinRTSystem.hpp"

#include <exception>
#include <utility>

namespace portix {

// The runtime table is the bus's when there is a bus, otherwise the process-wide one from
// winrt_system().
WinRTBluetoothDevice::WinRTBluetoothDevice(std::shared_ptr<WinRTBluetoothBus> bus, std::string id,
                                           std::string name, bool low_energy)
    : WinRTBluetoothDevice(bus, bus ? bus->winrt() : winrt_system(), std::move(id), std::move(name),
                           low_energy) {}

// With a null bus, bus_ stays empty: set_job_queue is never called and
// on_le_connection_status_changed never unplugs the device.
WinRTBluetoothDevice::WinRTBluetoothDevice(std::shared_ptr<IWinRTSystem> runtime, std::string id,
                                           std::string name, bool low_energy)
    : WinRTBluetoothDevice(nullptr, std::move(runtime), std::move(id), std::move(name),
                           low_energy) {}

WinRTBluetoothDevice::WinRTBluetoothDevice(std::shared_ptr<WinRTBluetoothBus> bus,
                                           std::shared_ptr<IWinRTSystem> runtime, std::string id,
                                           std::string name, bool low_energy)
    : gate_(std::make_shared<Gate>(this)), bus_(std::move(bus)), runtime_(std::move(runtime)),
      id_(std::move(id)), name_(std::move(name)), low_energy_(low_energy),
      write_queue_("RTB device write jobs", 0, 1, 0) {
    // Only a device with a bus shares the bus's job queue.
    if (bus_) {
        set_job_queue(bus_->job_queue());
    }
}

// The gate closes before close() removes the registrations, so no handler runs against a half-torn
// device.
WinRTBluetoothDevice::~WinRTBluetoothDevice() {
    // No runtime event may reach the device from here on.
    gate_->close();
    close();
    // close() has already swapped in a fresh write queue and ended the old one, so this stops the
    // fresh queue.
    write_queue_.stop();
}

std::weak_ptr<IHardwareBus> WinRTBluetoothDevice::bus() {
    return std::static_pointer_cast<IHardwareBus>(bus_);
}

std::string WinRTBluetoothDevice::name() {
    // Held because set_name may run on another thread.
    std::lock_guard lock(text_mutex_);
    return name_;
}

future<std::string> WinRTBluetoothDevice::name_async() {
    // Ready at once from the stored name; nothing asks the runtime.
    return make_ready_future(name());
}

void WinRTBluetoothDevice::set_name(std::string name) {
    // A source that reports no name leaves a known name in place.
    if (name.empty()) {
        return;
    }
    std::lock_guard lock(text_mutex_);
    name_ = std::move(name);
}

std::string WinRTBluetoothDevice::serial_number() {
    std::lock_guard lock(text_mutex_);
    return serial_number_;
}

// Both kinds read the runtime's status at each call, with the device object made on first use. Any
// failure, including a failed creation or status read, counts as disconnected instead of throwing.
bool WinRTBluetoothDevice::is_connected() {
    try {
        if (low_energy_) {
            const LEDevicePtr device = ble_device();
            platform::winrt::BluetoothConnectionStatus status{};
            throw_if_failed(device->get_ConnectionStatus(&status));
            return status == platform::winrt::BluetoothConnectionStatus::Connected;
        }
        const ClassicDevicePtr device = bluetooth_device();
        platform::winrt::BluetoothConnectionStatus status{};
        throw_if_failed(device->get_ConnectionStatus(&status));
        return status == platform::winrt::BluetoothConnectionStatus::Connected;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace portix
