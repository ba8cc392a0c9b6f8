// Notifications of the VXP characteristic: switching them on and off, and
// turning each notified value into a received VXP report.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

#include "Windows/winrt/WinRTBluetoothDeviceCalls.hpp"
#include "Windows/winrt/WinRTEventDelegate.hpp"
#include "Windows/winrt/WinRTFuture.hpp"
#include "Windows/winrt/WinRTGattFrames.hpp"
#include "Windows/winrt/WinRTSystem.hpp"
#include "core/PortixException.hpp"

namespace portix {
namespace rt = platform::winrt;

// Does nothing when the wanted state already holds: a non-zero value_changed_token_ means a
// handler is registered. For example, enable true with token 0 goes on, while enable true with a
// stored token answers a ready future. Otherwise it writes Notify or None to the client
// configuration descriptor, and once the device confirms, switch_value_handler adds or removes the
// local handler.
future<void> WinRTBluetoothDevice::enable_or_disable_notifications(CharacteristicPtr characteristic,
                                                                   bool enable) {
    if (enable == (value_changed_token_.load() != 0)) {
        return make_ready_future();
    }
    rt::ComPtr<rt::IGattCharacteristic3> characteristic3;
    throw_if_failed(characteristic.As(&characteristic3));
    rt::ComPtr<rt::IAsyncOperation<rt::GattWriteResult>> operation;
    characteristic3->WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        enable ? rt::GattClientCharacteristicConfigurationDescriptorValue::Notify
               : rt::GattClientCharacteristicConfigurationDescriptorValue::None,
        &operation);
    future<WriteResultPtr> written = winrt_future(std::move(operation));
    // The confirmation and the handler switch run on the write queue, like the writes that wait on
    // them in write_async.
    written.via(write_executor());
    // Holding only a weak reference lets the device go while the descriptor write is pending; the
    // continuation then fails with PortixExceptionDeviceRemoved.
    std::weak_ptr<WinRTBluetoothDevice> weak = weak_from_this();
    return written.then(
        [weak, characteristic, enable](future<WriteResultPtr> result) {
            const WriteResultPtr write_result = result.get();
            // Starting at Unreachable makes a null write result count as a failure.
            rt::GattCommunicationStatus status = rt::GattCommunicationStatus::Unreachable;
            if (write_result) {
                throw_if_failed(write_result->get_Status(&status));
            }
            if (status != rt::GattCommunicationStatus::Success) {
                throw PortixExceptionFailure("enable_or_disable_notifications");
            }
            const auto self = weak.lock();
            if (!self) {
                throw PortixExceptionDeviceRemoved();
            }
            self->switch_value_handler(characteristic, enable);
        },
        "enable_or_disable_notifications");
}

void WinRTBluetoothDevice::switch_value_handler(const CharacteristicPtr& characteristic,
                                                bool enable) {
    // device_mutex_ is the lock write_async and start_write take, so vxp_characteristic_ cannot
    // change during the comparison below.
    std::lock_guard lock(device_mutex_);
    if (!enable) {
        // exchange clears the token in one step, so of two concurrent disablings only one removes
        // the handler; notifying_ is reset either way.
        const std::int64_t token = value_changed_token_.exchange(0);
        if (token != 0 && notifying_) {
            notifying_->remove_ValueChanged(EventRegistrationToken{token});
        }
        notifying_.Reset();
        return;
    }
    if (value_changed_token_.load() != 0) {
        // An earlier enabling got there first.
        return;
    }
    if (characteristic != vxp_characteristic_) {
        // The connection went while the device agreed: a handler on the
        // dropped characteristic would never be removed, and the next
        // enabling would think notifications on.
        throw PortixExceptionWriteError("No VXP characteristic", 0);
    }
    using ValueDelegate = WinRTEventDelegate<rt::GattCharacteristic, rt::GattValueChangedEventArgs,
                                             WinRTBluetoothDevice>;
    EventRegistrationToken token{};
    characteristic->add_ValueChanged(
        ValueDelegate::make(gate_, &WinRTBluetoothDevice::on_value_changed).Get(), &token);
    // A zero token could not be told apart from "no handler", so it counts as a failed
    // registration.
    if (token.value == 0) {
        throw PortixExceptionFailure("enable_or_disable_notifications");
    }
    value_changed_token_.store(token.value);
    notifying_ = characteristic;
}

// Reached through the gate. The raw notified bytes become a VXP report that each Read subscriber
// receives on the Primary interface.
HRESULT WinRTBluetoothDevice::on_value_changed(rt::IGattCharacteristic* /*sender*/,
                                               rt::IGattValueChangedEventArgs* args) {
    if (args == nullptr) {
        return S_OK;
    }
    rt::ComPtr<rt::IBuffer> value;
    throw_if_failed(args->get_CharacteristicValue(&value));
    const std::vector<Byte> bytes = winrt_device::read_buffer(*runtime(), value.Get());
    std::vector<Byte> report = report_from_notification(bytes.data(), bytes.size());
    // The length comes from the notified bytes, not from the report: 18 notified bytes give a
    // length of 20.
    const auto length = static_cast<unsigned>(bytes.size() + 2);
    Producer<Read>::notify(
        [report = std::move(report), length](Read* subscriber) {
            subscriber->onRead(report, 0, length, DeviceInterface::Primary);
        },
        "WinRTBluetoothDevice::Read::onRead");
    return S_OK;
}

} // namespace portix
