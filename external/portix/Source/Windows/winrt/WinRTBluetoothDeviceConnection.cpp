// The connection state of the device: its changes, their announcement and
// the runtime's connection events.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

#include "Windows/winrt/WinRTBluetoothBus.hpp"

#include <exception>

namespace portix {
namespace rt = platform::winrt;

void WinRTBluetoothDevice::set_connected(bool connected) {
    // The flag flips only when it holds the opposite value. For example, with connected_ false,
    // set_connected(true) swaps it and announces; a second set_connected(true) finds true where
    // false was expected and returns, so each change is announced once.
    bool expected = !connected;
    if (!connected_.compare_exchange_strong(expected, connected)) {
        return;
    }
    try {
        if (connected) {
            // shared_from_this throws once no shared_ptr owns the device, as during destruction;
            // the catch below absorbs it.
            std::shared_ptr<IHardwareDevice> self = shared_from_this();
            Producer<Connect>::notify([self](Connect* subscriber) { subscriber->onConnect(self); },
                                      "WinRTBluetoothDevice::Connect::onConnect");
            return;
        }
        {
            std::lock_guard lock(device_mutex_);
            // The characteristic is dropped without closing it. Because open_async returns early
            // while vxp_characteristic_ is set, this makes the next open discover it again.
            drop_characteristic_locked(false);
        }
        // FastDisconnect subscribers hear of it before the Connect subscribers get onDisconnect.
        Producer<FastDisconnect>::notify(
            [](FastDisconnect* subscriber) { subscriber->onFastDisconnect(); },
            "WinRTBluetoothDevice::FastDisconnect::onFastDisconnect");
        std::shared_ptr<IHardwareDevice> self = shared_from_this();
        Producer<Connect>::notify([self](Connect* subscriber) { subscriber->onDisconnect(self); },
                                  "WinRTBluetoothDevice::Connect::onDisconnect");
    } catch (const std::exception&) {
        // Being destroyed: nobody is told any more.
    }
}

void WinRTBluetoothDevice::drop_characteristic_locked(bool close_it) {
    // The exchange hands the token to one caller only, so the registration is removed at most
    // once. close passes true, and a disconnect passes false.
    const std::int64_t token = value_changed_token_.exchange(0);
    if (token != 0 && notifying_) {
        notifying_->remove_ValueChanged(EventRegistrationToken{token});
    }
    notifying_.Reset();
    if (vxp_characteristic_ && close_it) {
        rt::ComPtr<rt::IClosable> closable;
        if (SUCCEEDED(vxp_characteristic_.As(&closable))) {
            closable->Close();
        }
    }
    vxp_characteristic_.Reset();
}

HRESULT WinRTBluetoothDevice::on_le_connection_status_changed(rt::IBluetoothLEDevice* /*sender*/,
                                                              IInspectable* /*args*/) {
    // The event may arrive while the last owner is letting go; then nothing is done.
    const std::shared_ptr<WinRTBluetoothDevice> self = weak_from_this().lock();
    if (!self) {
        return S_OK;
    }
    set_connected(is_connected());
    // Only an unpaired LE device with a bus is unplugged, and the bus's device map lock is held
    // around unplug.
    if (!is_connected() && !paired_.load() && bus_) {
        std::lock_guard lock(bus_->device_map_mutex());
        bus_->unplug(self);
    }
    return S_OK;
}

HRESULT WinRTBluetoothDevice::on_gatt_services_changed(rt::IBluetoothLEDevice* /*sender*/,
                                                       IInspectable* /*args*/) {
    // Forcing false first makes a connected device go through a full disconnect (characteristic
    // dropped, disconnect announced) and then reconnect, so subscribers reopen against the changed
    // service list.
    set_connected(false);
    set_connected(is_connected());
    return S_OK;
}

HRESULT WinRTBluetoothDevice::on_connection_status_changed(rt::IBluetoothDevice* /*sender*/,
                                                           IInspectable* /*args*/) {
    set_connected(is_connected());
    return S_OK;
}

} // namespace portix
