// The read thread: overlapped reads turned into Read, traffic, Connect and
// FastDisconnect events.

#include "Windows/hid/Win32DeviceReadContext.hpp"

#include "Windows/hid/Win32Bus.hpp"
#include "core/Bytes.hpp"
#include "core/LastError.hpp"
#include "core/thread_name.hpp"

namespace portix {
namespace {

// Pause after an empty read (a failure or zero bytes). It is spent waiting on the stop event, so a
// close still ends it at once.
constexpr DWORD kReadPauseMs = 100;

} // namespace

// ---- reading ----

void Win32Device::start_read_thread() {
    // read_mutex_ is held for the whole start, so close cannot take the context or thread while
    // they are being set up. Nothing starts without input reports, after a removal, without a
    // handle, or while a reading runs.
    std::unique_lock lock(read_mutex_);
    if (input_length_ == 0 || removed_.load() || file_ == INVALID_HANDLE_VALUE ||
        (read_context_ && read_context_->running.load())) {
        return;
    }
    if (presence_poke_pending_) {
        presence_poke_pending_ = false;
        // Only for a collection whose output reports use one nonzero report id. That id goes in
        // byte 0 of an input-sized buffer, and the call's result is ignored.
        if (output_report_bits_.size() == 1 && output_report_bits_.begin()->first != 0) {
            std::vector<Byte> poke(input_length_, 0);
            poke[0] = static_cast<Byte>(output_report_bits_.begin()->first);
            system_->HidD_GetInputReport(file_, poke.data(), static_cast<ULONG>(poke.size()));
        }
    }
    if (read_thread_.joinable()) {
        // An earlier thread that ended on its own.
        if (read_thread_.get_id() == std::this_thread::get_id()) {
            // A thread cannot join itself: when started from the old read thread, the old thread
            // object is detached.
            read_thread_.detach();
        } else {
            read_thread_.join();
        }
    }
    {
        // A new reading: a stop of the one before says nothing of this one. A
        // stop of this one from now on ends a probe's wait, even one that
        // comes before the probe is written.
        std::lock_guard probe_lock(probe_mutex_);
        reading_ended_ = false;
    }
    // The context holds its own copies of the handle and notification, so the loop never reads the
    // device's fields. Both events are manual-reset. Whichever of device and thread lets go last
    // closes them.
    auto context = std::make_shared<ReadContext>();
    context->system = system_;
    context->file = file_;
    context->notification = notification_;
    context->stop_event = system_->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context->read_event = system_->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    context->overlapped.hEvent = context->read_event;
    context->input_length = input_length_;
    context->product_id = product_id_;
    read_context_ = context;
    // The thread holds only a weak pointer, so reading never keeps the device alive.
    read_thread_ = std::thread(&Win32Device::read_loop, weak_from_this(), context);
    std::unique_lock start(context->start_mutex);
    // Returns only after the thread has recorded its id and set started.
    context->start_condition.wait(start, [&] { return context->started; });
}

// Each turn issues one overlapped read and waits for it or for the stop event. It passes the
// result to deliver_read while briefly holding the device. It ends on stop, removal, a refusal
// from deliver_read, or the device's destruction.
void Win32Device::read_loop(std::weak_ptr<Win32Device> weak, std::shared_ptr<ReadContext> context) {
    char name[40];
    std::snprintf(name, sizeof(name), "device 0x%04x read thread", context->product_id);
    set_thread_name(name);
    {
        std::lock_guard lock(context->start_mutex);
        context->thread_id = std::this_thread::get_id();
        context->started = true;
        context->start_condition.notify_all();
    }
    IWin32System& system = *context->system;
    std::vector<Byte> buffer;
    while (context->running.load()) {
        // Refilled every turn, because delivery moves the buffer away.
        buffer.assign(context->input_length, 0);
        DWORD transferred = 0;
        // The byte count stays null as overlapped reads require; it comes from
        // GetOverlappedResult.
        BOOL ok = system.ReadFile(context->file, buffer.data(), context->input_length, nullptr,
                                  &context->overlapped);
        DWORD error = ok ? 0 : system.GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            HANDLE waits[2] = {context->stop_event, context->read_event};
            // Index 0 (stop), and also a failed wait, end the loop.
            if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) {
                // Stopped: the read is cancelled and finished before the
                // buffer and OVERLAPPED go.
                system.CancelIoEx(context->file, &context->overlapped);
                system.GetOverlappedResult(context->file, &context->overlapped, &transferred, TRUE);
                break;
            }
            ok = system.GetOverlappedResult(context->file, &context->overlapped, &transferred,
                                            FALSE);
            error = ok ? 0 : system.GetLastError();
        } else if (ok) {
            // Completed at once: only the byte count is fetched. A read that failed at once falls
            // through with its error and an empty buffer.
            system.GetOverlappedResult(context->file, &context->overlapped, &transferred, FALSE);
        }
        // A stop that arrived while the read completed discards its data.
        if (!context->running.load()) {
            break;
        }
        if (ok) {
            buffer.resize(std::min<DWORD>(transferred, context->input_length));
        } else {
            buffer.clear();
        }
        // Delivered first, so subscribers hear of the removal before the loop ends.
        const bool removed = !ok && error == ERROR_DEVICE_NOT_CONNECTED;
        const bool empty = buffer.empty();
        bool go_on = true;
        {
            // The device is locked only for one delivery, so it can go between reads. Once
            // destruction has begun, reading stops.
            auto device = weak.lock();
            if (!device || device->destroying_.load()) {
                break;
            }
            go_on = device->deliver_read(std::move(buffer), ok ? 0 : error, *context);
            // Releasing may destroy the device here; only the context is
            // used from now on.
        }
        // This check runs before the empty-read pause.
        if (removed || !go_on || !context->running.load()) {
            break;
        }
        if (empty && ::WaitForSingleObject(context->stop_event, kReadPauseMs) == WAIT_OBJECT_0) {
            break;
        }
    }
    context->finished.store(true);
}

bool Win32Device::deliver_read(std::vector<Byte> buffer, DWORD error, ReadContext& context) {
    // Read once, so every event of this delivery carries the same channel.
    const auto channel = static_cast<DeviceInterface>(device_interface_.load());
    // Removal marks the device removed and notifies write-traffic, read (empty) and
    // fast-disconnect subscribers. It ends a probe's wait and stops the loop.
    if (error == ERROR_DEVICE_NOT_CONNECTED) {
        removed_.store(true);
        if (write_subscribed_.load()) {
            Producer<Write>::notify(
                [](Write* s) {
                    s->onTrafficRead({}, ErrorCode::NotConnected, ERROR_DEVICE_NOT_CONNECTED);
                },
                "Win32Device::Write::onTrafficRead");
        }
        Producer<Read>::notify(
            [channel](Read* s) { s->onRead({}, ERROR_DEVICE_NOT_CONNECTED, 0, channel); },
            "Win32Device::Read::onRead");
        Producer<FastDisconnect>::notify([](FastDisconnect* s) { s->onFastDisconnect(); },
                                         "Win32Device::FastDisconnect::onFastDisconnect");
        end_probe_wait();
        return false;
    }
    // Family-2 reads are cut to the report's own length, found by report id in byte 0. Its 152
    // bits give 19 + 1 = 20 bytes, so a 64-byte read becomes 20. Unknown ids pass unchanged.
    if (protocol_family_ == 2 && !buffer.empty()) {
        auto it = output_report_bits_.find(buffer[0]);
        if (it != output_report_bits_.end()) {
            const std::size_t length = static_cast<std::size_t>((it->second + 7) / 8 + 1);
            if (buffer.size() > length) {
                buffer.resize(length);
            }
        }
    }
    if (write_subscribed_.load()) {
        Producer<Write>::notify(
            [buffer, error](Write* s) { s->onTrafficRead(buffer, ErrorCode::Success, error); },
            "Win32Device::Write::onTrafficRead");
    }
    // Connection-notice collections produce Connect and FastDisconnect events instead of Read
    // events.
    if (is_flag_collection(0xFF03, 2)) {
        connection_notice(buffer);
    } else {
        const auto length = static_cast<unsigned>(buffer.size());
        Producer<Read>::notify([buffer, error, length,
                                channel](Read* s) { s->onRead(buffer, error, length, channel); },
                               "Win32Device::Read::onRead");
    }
    if (error == 0) {
        return true;
    }
    // A removal may have had the bus close the handle: reading on would use
    // a closed handle value that the system may already have given out again.
    // Any other failed read is read past.
    auto bus = bus_.lock();
    // Without a bus the loop reads on; with one, it stops once the bus no longer watches this
    // handle.
    if (bus && !bus->has_handle_notification(context.notification, context.file)) {
        end_probe_wait();
        return false;
    }
    return true;
}

void Win32Device::end_probe_wait() {
    std::lock_guard lock(probe_mutex_);
    // Set under probe_mutex_ so a probe waiting on the condition cannot miss it.
    reading_ended_ = true;
    probe_condition_.notify_all();
}
} // namespace portix
