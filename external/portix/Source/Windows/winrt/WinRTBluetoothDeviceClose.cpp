// close: every registration and runtime object of the device is given back,
// and writes still waiting on the write queue end.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

namespace portix {
namespace rt = platform::winrt;

namespace {

template <class Device>
void close_runtime_object(rt::ComPtr<Device>& device) {
    rt::ComPtr<rt::IClosable> closable;
    if (SUCCEEDED(device.As(&closable))) {
        closable->Close();
    }
    device.Reset();
}

} // namespace

void WinRTBluetoothDevice::close() {
    // The old queue ends with this call: its shut-down fails the writes
    // still waiting for their job or their completion.
    ::portix::job_queue retired("RTB device write jobs", 0, 1, 0);
    {
        std::lock_guard lock(queue_mutex_);
        write_queue_.swap(retired);
    }

    std::lock_guard lock(device_mutex_);
    drop_characteristic_locked(true);
    // Both objects, whatever the kind: the bus asks a classic device for its
    // LE object too, to learn its name.
    {
        std::lock_guard le_lock(le_mutex_);
        if (ble_device_) {
            if (services_changed_token_.value != 0) {
                ble_device_->remove_GattServicesChanged(services_changed_token_);
                services_changed_token_ = {};
            }
            if (le_status_token_.value != 0) {
                ble_device_->remove_ConnectionStatusChanged(le_status_token_);
                le_status_token_ = {};
            }
            close_runtime_object(ble_device_);
        }
    }
    {
        std::lock_guard classic_lock(classic_mutex_);
        if (bluetooth_device_) {
            if (classic_status_token_.value != 0) {
                bluetooth_device_->remove_ConnectionStatusChanged(classic_status_token_);
                classic_status_token_ = {};
            }
            close_runtime_object(bluetooth_device_);
        }
    }
}

} // namespace portix
