// The write path: WriteFile on the caller's thread, completions one at a time
// on the write queue, time-out, cancellation and the diagnostic reports.

#include "Windows/hid/Win32DeviceReadContext.hpp"

#include "Windows/hid/LocalResponder.hpp"
#include "Windows/hid/Win32Bus.hpp"
#include "core/Bytes.hpp"
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"

#include <chrono>
#include <deque>
#include <exception>

namespace portix {
namespace {

// Writes whose wait took longer than this (one second, in microseconds) are reported once per
// device as slow.
constexpr std::int64_t kSlowWriteUs = 1'000'000;
// A cancelled write stays listed at least this long (60 s) before sweep() checks whether the
// system has let it go.
constexpr std::int64_t kSweepAfterNs = 60LL * 1'000'000'000;
// After a day a listed write is dropped even if its OVERLAPPED still shows STATUS_PENDING.
constexpr std::int64_t kDayNs = 24LL * 3600 * 1'000'000'000;

// Monotonic time for the list's ages and the once-a-day limit, so changes of the wall clock do not
// shift them.
std::int64_t steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Writes the system has not finished after their cancellation: their
// OVERLAPPED and bytes stay alive here until it has (or a day has passed).
struct PendingCancellations {
    struct Entry {
        std::shared_ptr<OVERLAPPED> overlapped;
        std::shared_ptr<std::vector<Byte>> report;
        // Kept so the event is closed through the same system object that created it, even after
        // the device is gone.
        std::shared_ptr<IWin32System> system;
        std::int64_t added_ns;
    };
    std::mutex list_mutex; // guards entries and last_report_ns
    // Appended with the time of listing, so the front is the oldest.
    std::deque<Entry> entries;
    // Time of the last cancel-timeout report; 0 means none yet, so the next one is sent.
    std::int64_t last_report_ns = 0;

    // Drops entries from the front: one older than 60 s whose OVERLAPPED is no longer
    // STATUS_PENDING, or any older than a day. It stops at the first entry that must stay, so
    // finished entries behind it wait for a later sweep. Example: a finished 90 s entry at the
    // front is dropped, then a 30 s entry stops the loop.
    void sweep() {
        std::lock_guard lock(list_mutex);
        const std::int64_t now = steady_ns();
        while (!entries.empty()) {
            const Entry& oldest = entries.front();
            if (now - oldest.added_ns <= kSweepAfterNs) {
                return;
            }
            if (now - oldest.added_ns <= kDayNs && oldest.overlapped->Internal == STATUS_PENDING) {
                return;
            }
            // Popping releases the entry's shared owners, which frees the OVERLAPPED and the bytes
            // if nothing else holds them.
            oldest.system->CloseHandle(oldest.overlapped->hEvent);
            entries.pop_front();
        }
    }
};

// One list for the whole process, built on first use; C++ makes that first construction
// thread-safe.
PendingCancellations& pending_cancellations() {
    static PendingCancellations list;
    return list;
}

} // namespace

// One issued write, shared by its completion on the write queue and the continuation that settles
// it. It copies the device's handle, notification, wait and system at issue time, so both can
// finish the write without reading the device again.
struct Win32Device::WriteInFlight {
    std::shared_ptr<std::vector<Byte>> report;
    std::shared_ptr<OVERLAPPED> overlapped;
    BOOL result = FALSE;
    // The system error when result is FALSE; ERROR_IO_PENDING means the write is still running.
    DWORD error = 0;
    // The bus's power change count at issue, passed to the error reporter with a failure.
    unsigned power_count = 0;
    HANDLE file = INVALID_HANDLE_VALUE;
    HDEVNOTIFY notification = nullptr;
    std::uint32_t wait_ms = 0;
    std::shared_ptr<IWin32System> system;
    std::uint16_t product_id = 0;
    std::weak_ptr<Win32Bus> bus;
};

// Clears the once-a-day limit, so the next cancel that does not finish is reported again.
void Win32Device::forget_cancel_timeout_report() {
    auto& pending = pending_cancellations();
    std::lock_guard lock(pending.list_mutex);
    pending.last_report_ns = 0;
}

// ---- writing ----

future<void> Win32Device::refuse() {
    // Reads the status the caller has just set, tells write listeners with an empty report, and
    // returns a future already failed with that status.
    const ErrorStatus status = last_error_status();
    raise_write({}, status.code, status.sys);
    return make_exceptional_future<void>(make_exception_ptr_from_status(status));
}

void Win32Device::raise_write(const std::vector<Byte>& report, ErrorCode code,
                              std::uint32_t error) {
    if (!write_subscribed_.load()) {
        return;
    }
    Producer<Write>::notify([report, code, error](Write* s) { s->onWrite(report, code, error); },
                            "Win32Device::Write::onWrite");
}

future<void> Win32Device::write_async(std::vector<Byte> report, bool blocking,
                                      DeviceInterface channel) {
    if (!open()) {
        return refuse();
    }
    if (file_ == INVALID_HANDLE_VALUE || open_marker_ == nullptr) {
        set_last_error_code(ErrorCode::InvalidDeviceHandle);
        return refuse();
    }
    if (report.empty()) {
        set_last_error_code(ErrorCode::WriteTooShort);
        return refuse();
    }
    // Pads the report to the first listed output report whose size fits it: bits round up to
    // bytes, plus one byte for the report id. Example: 20 bits give (20+7)/8+1 = 4 bytes, so a
    // 2-byte report gains two zero bytes and byte 0 becomes that report id. A report longer than
    // every listed size is left unchanged.
    for (const auto& [report_id, bits] : output_report_bits_) {
        const std::size_t length = static_cast<std::size_t>((bits + 7) / 8 + 1);
        if (length >= report.size()) {
            report.resize(length, 0);
            report[0] = static_cast<Byte>(report_id);
            break;
        }
    }
    // Checked after padding, so a report padded past output_length_ is refused as well.
    if (report.size() > output_length_) {
        set_last_error_code(ErrorCode::WriteExceedsCollectionSize);
        return refuse();
    }
    // A blocking write to a device with input reports needs a running read thread and may not be
    // issued from that thread.
    if (blocking && input_length_ != 0) {
        std::shared_ptr<ReadContext> context;
        {
            std::lock_guard lock(read_mutex_);
            context = read_context_;
        }
        if (!context || !context->running.load() || context->finished.load()) {
            set_last_error_code(ErrorCode::CannotPerformWriteWithoutReadThreadRunning);
            return refuse();
        }
        std::thread::id reader;
        {
            std::lock_guard lock(context->start_mutex);
            reader = context->thread_id;
        }
        if (reader == std::this_thread::get_id()) {
            set_last_error_code(ErrorCode::CannotPerformBlockingWriteOnReadThread);
            return refuse();
        }
    }
    // The bytes move into shared ownership, so the write's state (and, after a cancel, the pending
    // list) keeps them alive while the system may still read them.
    return raw_write(std::make_shared<std::vector<Byte>>(std::move(report)), channel);
}

future<void> Win32Device::raw_write(std::shared_ptr<std::vector<Byte>> report,
                                    DeviceInterface channel) {
    auto bus = bus_.lock();
    if (responder_enabled_ &&
        (channel == DeviceInterface::Secondary || channel == DeviceInterface::Tertiary)) {
        // Answered here, as the device would, through the write queue.
        auto answer = LocalResponder::shared().take(*report);
        // On this path nothing is written to the device: with no answer the write succeeds at
        // once, otherwise the answer is delivered later as if read.
        if (!answer) {
            return make_ready_future();
        }
        // Weak, so a device destroyed before the queue runs the task delivers nothing.
        std::weak_ptr<Win32Device> weak = weak_from_this();
        return write_queue_.async(
            [weak, answer = std::move(*answer), channel] {
                auto self = weak.lock();
                if (!self) {
                    return;
                }
                if (self->write_subscribed_.load()) {
                    self->Producer<Write>::notify(
                        [answer](Write* s) { s->onTrafficRead(answer, ErrorCode::Success, 0); },
                        "Win32Device::Write::onTrafficRead");
                }
                const auto length = static_cast<unsigned>(answer.size());
                self->Producer<Read>::notify(
                    [answer, length, channel](Read* s) { s->onRead(answer, 0, length, channel); },
                    "Win32Device::Read::onRead");
            },
            "write completion");
    }
    auto write = std::make_shared<WriteInFlight>();
    write->power_count = bus ? bus->power_change_count() : 0;
    write->report = std::move(report);
    write->file = file_;
    write->notification = notification_;
    write->wait_ms = write_wait_ms_;
    write->system = system_;
    write->product_id = product_id_;
    write->bus = bus_;
    write->overlapped = std::allocate_shared<OVERLAPPED>(overlapped_allocator_);
    // Manual-reset and unset: once the system sets it at the end of the write it stays set, so
    // complete_write and settle_write can both wait on it.
    write->overlapped->hEvent = system_->CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto length = static_cast<DWORD>(write->report->size());
    if (notification_ == nullptr) {
        // Issued on the caller's thread; only the wait for its end goes to the write queue.
        write->result = system_->WriteFile(file_, write->report->data(), length, nullptr,
                                           write->overlapped.get());
        write->error = write->result ? 0 : system_->GetLastError();
    } else {
        // A watched handle is the bus's: a removal may close it at any time.
        write->error = bus ? bus->write_watched(notification_, file_, write->report->data(), length,
                                                write->overlapped.get())
                           : static_cast<DWORD>(ERROR_OPERATION_ABORTED);
        // write_watched answers with an error code, not a BOOL; ERROR_SUCCESS becomes result TRUE.
        write->result = write->error == ERROR_SUCCESS;
    }

    std::weak_ptr<Win32Device> weak = weak_from_this();
    auto completion = write_queue_.async(
        [weak, write]() -> ErrorStatus {
            auto self = weak.lock();
            if (!self) {
                // Without waiting; settle_write turns this status into the future's error.
                return ErrorStatus(ErrorCode::DeviceRemoved);
            }
            return self->complete_write(write);
        },
        "write completion");
    // The continuation then runs on the thread that finished the completion, with no further hop.
    completion.via(immediate_executor());
    return completion.then(
        [write](future<ErrorStatus> outcome) {
            std::exception_ptr failure;
            ErrorStatus status;
            try {
                status = outcome.get();
            } catch (...) {
                failure = std::current_exception();
            }
            settle_write(*write, status, failure);
        },
        "write cancellation");
}

void Win32Device::settle_write(WriteInFlight& write, const ErrorStatus& status,
                               std::exception_ptr failure) {
    // Each settled write gives the pending list a chance to drop writes the system has finished.
    pending_cancellations().sweep();
    if (!failure && status.code != ErrorCode::WriteTimeout) {
        if (status.code != ErrorCode::Success) {
            std::rethrow_exception(make_exception_ptr_from_status(status));
        }
        return;
    }
    // Timed out, or its completion never ran (a close stopped the write
    // queue). Only a write the system took as pending can still be running:
    // one that failed at once never signals its event, and waiting for it
    // would hold the close up for the whole write wait.
    IWin32System& system = *write.system;
    HANDLE event = write.overlapped->hEvent;
    // Issued means finished at once or pending; only such a write still ties up the OVERLAPPED.
    const bool issued = write.result || write.error == ERROR_IO_PENDING;
    DWORD transferred = 0;
    if (!issued) {
        system.CloseHandle(event);
    } else if (system.WaitForSingleObject(event, 0) == WAIT_OBJECT_0) {
        system.GetOverlappedResult(write.file, write.overlapped.get(), &transferred, FALSE);
        system.CloseHandle(event);
    } else {
        // The cancel only asks; a second wait of up to wait_ms gives the system time to finish the
        // write.
        system.CancelIoEx(write.file, write.overlapped.get());
        if (system.WaitForSingleObject(event, write.wait_ms) == WAIT_OBJECT_0) {
            system.GetOverlappedResult(write.file, write.overlapped.get(), &transferred, FALSE);
            system.CloseHandle(event);
        } else {
            // Still running: the event stays open, and sweep() closes it once the system has let
            // go.
            keep_until_finished(write);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    throw PortixExceptionWriteTimeout();
}

void Win32Device::keep_until_finished(const WriteInFlight& write) {
    // The system still owns the OVERLAPPED and the bytes: they stay alive
    // until it lets go of them (or a day has passed).
    auto& pending = pending_cancellations();
    std::lock_guard lock(pending.list_mutex);
    const std::int64_t now = steady_ns();
    // Listed before the limit check, so every unfinished cancel is kept even when no report goes
    // out.
    pending.entries.push_back({write.overlapped, write.report, write.system, now});
    // Reported at most once a day in the whole process.
    if (pending.last_report_ns != 0 && now - pending.last_report_ns <= kDayNs) {
        return;
    }
    // Set before looking for a host, so a missing host still uses up the day's report.
    pending.last_report_ns = now;
    auto owner = write.bus.lock();
    auto host = owner ? owner->device_host().lock() : nullptr;
    if (host) {
        host->sentry_event(
            3, 4,
            "Device pid 0x" + format_hex_padded(write.product_id, 4) + " cancel timeout 0x" +
                format_hex_padded(static_cast<unsigned>(write.overlapped->Internal), 8),
            false);
    }
}

// Runs on the write queue: waits up to wait_ms for the write, maps the outcome through the
// device's last error, reports slow writes, time-outs and failures, and tells write listeners. On
// a time-out the event stays open for settle_write.
ErrorStatus Win32Device::complete_write(const std::shared_ptr<WriteInFlight>& write) {
    auto owner = bus_.lock();
    const std::shared_ptr<TimerClock> clock = owner ? owner->clock() : TimerClock::steady();
    const std::int64_t start = clock->now_ns();
    IWin32System& system = *write->system;
    HANDLE event = write->overlapped->hEvent;
    bool timed_out = false;
    // Aborted as the handle was let go (by the bus for a removal, or by a
    // close): the device is gone, the write itself did not fail.
    const auto let_go = [&](DWORD error) {
        return error == ERROR_OPERATION_ABORTED && owner && write->notification != nullptr &&
               !owner->has_handle_notification(write->notification, write->file);
    };
    // Reset first so an earlier call's error is not taken for this write; a write that finished at
    // once skips every branch and gives Success.
    set_last_error_code(ErrorCode::Success);
    if (!write->result) {
        if (write->error == ERROR_IO_PENDING) {
            if (system.WaitForSingleObject(event, write->wait_ms) != WAIT_OBJECT_0) {
                set_last_error_code(ErrorCode::WriteTimeout);
                timed_out = true;
            } else {
                // Measured from the start of this wait, not from the WriteFile call. Example:
                // 1,500,000 µs exceeds the limit and is reported as 1500 ms.
                const std::int64_t elapsed_us = (clock->now_ns() - start) / 1000;
                if (elapsed_us > kSlowWriteUs) {
                    send_report_once(1, 3, 2,
                                     pid_text() + " slow write " +
                                         std::to_string(elapsed_us / 1000) + " ms",
                                     false);
                }
                DWORD transferred = 0;
                if (!system.GetOverlappedResult(write->file, write->overlapped.get(), &transferred,
                                                FALSE)) {
                    const DWORD error = system.GetLastError();
                    set_last_error(let_go(error) ? ErrorCode::DeviceRemoved : ErrorCode::WriteError,
                                   nullptr, error);
                }
            }
        } else {
            set_last_error(let_go(write->error) ? ErrorCode::DeviceRemoved : ErrorCode::WriteError,
                           nullptr, write->error);
        }
    }
    if (!timed_out) {
        system.CloseHandle(event);
    }
    const ErrorStatus status = last_error_status();
    if (status.code == ErrorCode::WriteError) {
        // Only WriteError reaches the error reporter; DeviceRemoved and other codes do not.
        error_reporter_->failed(status.sys, write->power_count);
    } else if (status.code == ErrorCode::WriteTimeout) {
        send_report_once(0, 3, 2, pid_text() + " write timeout", false);
    }
    // Listeners hear every outcome, success included, with the report as sent after padding.
    raise_write(*write->report, status.code, status.sys);
    return status;
}

// At most one diagnostic per key for this device (0 for time-outs, 1 for slow writes). The key is
// recorded before looking for a host, so a report missed for lack of a host is never sent later.
void Win32Device::send_report_once(int key, int severity, int category, std::string text,
                                   bool flagged) {
    {
        std::lock_guard lock(reported_mutex_);
        if (reported_keys_.count(key) != 0) {
            return;
        }
        reported_keys_.insert(key);
    }
    auto bus = bus_.lock();
    auto host = bus ? bus->device_host().lock() : nullptr;
    if (host) {
        host->sentry_event(severity, category, std::move(text), flagged);
    }
}
} // namespace portix
