// The runtime device objects behind the device, made on first use, and the
// handlers registered on them.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

#include "Windows/winrt/WinRTBluetoothBus.hpp"
#include "Windows/winrt/WinRTBluetoothDeviceCalls.hpp"
#include "Windows/winrt/WinRTEventDelegate.hpp"
#include "Windows/winrt/WinRTFuture.hpp"
#include "Windows/winrt/WinRTGattFrames.hpp"
#include "Windows/winrt/WinRTSystem.hpp"
#include "core/PortixException.hpp"
#include "core/executor_context.hpp"

#include <exception>
#include <future>

namespace portix {
namespace rt = platform::winrt;

// Made once and cached under le_mutex_, so concurrent first callers wait for a single lookup by
// address. A failure throws and leaves the cache empty, and the next call tries again. On success
// it registers the connection-status and services-changed handlers through the gate.
WinRTBluetoothDevice::LEDevicePtr WinRTBluetoothDevice::ble_device() {
    std::lock_guard lock(le_mutex_);
    if (ble_device_) {
        return ble_device_;
    }
    rt::ComPtr<rt::IBluetoothLEDeviceStatics> statics;
    runtime()->bluetooth_le_device_statics(statics);
    rt::ComPtr<rt::IAsyncOperation<rt::BluetoothLEDevice>> operation;
    throw_if_failed(
        statics->FromBluetoothAddressAsync(bluetooth_address_from_text(id_), &operation));
    future<LEDevicePtr> made = winrt_future(std::move(operation));

    LEDevicePtr device;
    // With must_not_block set, this thread waits on a std::future filled by a write-queue job
    // instead of on the runtime operation.
    if (must_not_block) {
        // This thread may not wait for the runtime: a worker of the write
        // queue waits instead, and hands the object over (null on failure).
        auto handoff = std::make_shared<std::promise<LEDevicePtr>>();
        std::future<LEDevicePtr> handed = handoff->get_future();
        write_executor()
            .async(
                [made, handoff]() mutable {
                    try {
                        // A failed lookup becomes a null device here, which the null check below
                        // turns into PortixExceptionFailure.
                        handoff->set_value(made.get());
                    } catch (const std::exception&) {
                        handoff->set_value(nullptr);
                    }
                },
                "wait for m_ble_device")
            .ignore();
        try {
            // future_error comes from a promise destroyed without a value. The device then stays
            // null and the call throws as for a failed lookup.
            device = handed.get();
        } catch (const std::future_error&) {
            // The queue was stopped before the job ran.
        }
    } else {
        device = made.get();
    }
    if (!device) {
        throw PortixExceptionFailure("Failed to retrieve m_ble_device");
    }
    // Cached before the handlers are registered, so a failed registration still leaves a usable
    // device.
    ble_device_ = device;
    // The registrations' results are not looked at: without them the device
    // only misses connection changes.
    using StatusDelegate =
        WinRTEventDelegate<rt::BluetoothLEDevice, IInspectable*, WinRTBluetoothDevice>;
    ble_device_->add_ConnectionStatusChanged(
        StatusDelegate::make(gate_, &WinRTBluetoothDevice::on_le_connection_status_changed).Get(),
        &le_status_token_);
    ble_device_->add_GattServicesChanged(
        StatusDelegate::make(gate_, &WinRTBluetoothDevice::on_gatt_services_changed).Get(),
        &services_changed_token_);
    return ble_device_;
}

// Same lazy, cached pattern under classic_mutex_, but it always waits on the calling thread and
// registers only the connection-status handler.
WinRTBluetoothDevice::ClassicDevicePtr WinRTBluetoothDevice::bluetooth_device() {
    std::lock_guard lock(classic_mutex_);
    if (bluetooth_device_) {
        return bluetooth_device_;
    }
    rt::ComPtr<rt::IBluetoothDeviceStatics> statics;
    runtime()->bluetooth_device_statics(statics);
    rt::ComPtr<rt::IAsyncOperation<rt::BluetoothDevice>> operation;
    throw_if_failed(
        statics->FromBluetoothAddressAsync(bluetooth_address_from_text(id_), &operation));
    // A lookup that ends without completing throws from get(); a null result throws below.
    ClassicDevicePtr device = winrt_future(std::move(operation)).get();
    if (!device) {
        throw PortixExceptionFailure("Failed to retrieve m_bluetooth_device");
    }
    bluetooth_device_ = device;
    using StatusDelegate =
        WinRTEventDelegate<rt::BluetoothDevice, IInspectable*, WinRTBluetoothDevice>;
    bluetooth_device_->add_ConnectionStatusChanged(
        StatusDelegate::make(gate_, &WinRTBluetoothDevice::on_connection_status_changed).Get(),
        &classic_status_token_);
    return bluetooth_device_;
}

} // namespace portix
