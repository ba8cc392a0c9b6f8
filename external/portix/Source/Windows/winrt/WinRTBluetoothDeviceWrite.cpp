// The write path: one VXP frame becomes one 18-byte value written to the
// VXP characteristic without response; its outcome is raised as a write
// event on the write queue.

#include "Windows/winrt/WinRTBluetoothDevice.hpp"

#include "Windows/winrt/WinRTBluetoothDeviceCalls.hpp"
#include "Windows/winrt/WinRTFuture.hpp"
#include "Windows/winrt/WinRTGattFrames.hpp"
#include "Windows/winrt/WinRTSystem.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"

#include <exception>
#include <utility>

namespace portix {
namespace rt = platform::winrt;

// Checks run in order. First the connection, then the VXP characteristic under device_mutex_, each
// setting the last error and failing the future. Notifications are switched on first when
// ensure_ready is set, and only then does start_write send the frame. The channel argument is
// ignored.
future<void> WinRTBluetoothDevice::write_async(std::vector<Byte> report, bool ensure_ready,
                                               DeviceInterface /*channel*/) {
    if (!connected_.load()) {
        set_last_error(ErrorCode::NotConnected, "Not connected", 0);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    std::lock_guard lock(device_mutex_);
    if (!vxp_characteristic_) {
        set_last_error(ErrorCode::WriteError, "No VXP characteristic", 0);
        return make_exceptional_future<void>(last_error_exception_ptr());
    }
    // Only PortixException is turned into a failed future; other exceptions leave the call.
    try {
        future<void> ready = ensure_ready
                                 ? enable_or_disable_notifications(vxp_characteristic_, true)
                                 : make_ready_future();
        std::vector<Byte> frame = gatt_frame_from_report(report);
        // The write and its completion stay on this queue: a close replaces
        // it, and what is still waiting on it then fails.
        const executor queue = write_executor();
        ready.via(queue);
        // The jobs hold the device only while they run: a device dropped
        // meanwhile ends with its write queue, which fails them.
        std::weak_ptr<WinRTBluetoothDevice> weak = weak_from_this();
        return ready.then(
            [weak, frame = std::move(frame), queue](future<void> notifications) {
                // Rethrows a failed notification switch, so no frame is written and the returned
                // future fails with that error.
                notifications.get();
                const auto self = weak.lock();
                if (!self) {
                    throw PortixExceptionDeviceRemoved();
                }
                return self->start_write(frame, queue);
            },
            "WinRTBluetoothDevice write");
    } catch (const PortixException&) {
        return make_exceptional_future<void>(std::current_exception());
    }
}

// Returns a copy taken under queue_mutex_, so a caller keeps the queue it read even if the member
// is replaced afterwards.
executor WinRTBluetoothDevice::write_executor() {
    std::lock_guard lock(queue_mutex_);
    return write_queue_;
}

// Runs on the write queue. The characteristic is looked up again under device_mutex_ because it
// may have gone since write_async checked it. The write goes without response, and its completion
// on `queue` leads to finish_write.
future<void> WinRTBluetoothDevice::start_write(std::vector<Byte> frame, const executor& queue) {
    std::lock_guard lock(device_mutex_);
    if (!vxp_characteristic_) {
        throw PortixExceptionWriteError("No VXP characteristic", 0);
    }
    rt::ComPtr<rt::ICryptographicBufferStatics> statics;
    runtime()->cryptographic_buffer_statics(statics);
    // The runtime buffer is filled from a copy, and `frame` is kept for the write event.
    std::vector<Byte> bytes = frame;
    rt::ComPtr<rt::IBuffer> buffer;
    throw_if_failed(
        statics->CreateFromByteArray(static_cast<UINT32>(bytes.size()), bytes.data(), &buffer));
    rt::ComPtr<rt::IAsyncOperation<rt::GattCommunicationStatus>> operation;
    // The HRESULT of starting the write is kept and later reported as the event's system error.
    const HRESULT started = vxp_characteristic_->WriteValueWithOptionAsync(
        buffer.Get(), rt::GattWriteOption::WriteWithoutResponse, &operation);
    throw_if_failed(started);
    future<rt::GattCommunicationStatus> written = winrt_future(std::move(operation));
    written.via(queue);
    std::weak_ptr<WinRTBluetoothDevice> weak = weak_from_this();
    return written.then(
        [weak, frame = std::move(frame), started](future<rt::GattCommunicationStatus> status) {
            const rt::GattCommunicationStatus outcome = status.get();
            // When the device is gone by completion time, no write event is raised.
            if (const auto self = weak.lock()) {
                self->finish_write(frame, outcome, started);
            }
        },
        "WinRTBluetoothDevice write completion");
}

// Any status other than Success becomes WriteError. The start HRESULT is reinterpreted as an
// unsigned system error, so S_OK gives 0, and the Write subscribers receive the frame with both
// values.
void WinRTBluetoothDevice::finish_write(const std::vector<Byte>& frame,
                                        rt::GattCommunicationStatus status, HRESULT started) {
    const ErrorCode code =
        status == rt::GattCommunicationStatus::Success ? ErrorCode::Success : ErrorCode::WriteError;
    const auto system_error = static_cast<unsigned>(started);
    Producer<Write>::notify(
        [frame, code, system_error](Write* subscriber) {
            subscriber->onWrite(frame, code, system_error);
        },
        "WinRTBluetoothDevice::Write::onWrite");
}

} // namespace portix
