// Closing a HID collection and its destruction.

#include "Windows/hid/Win32DeviceReadContext.hpp"

#include "Windows/hid/Win32Bus.hpp"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

namespace portix {

Win32Device::~Win32Device() {
    destroying_.store(true);
    error_reporter_.reset();
    close();
    write_queue_.stop();
}

// ---- closing ----

void Win32Device::close() {
    // Completions still waiting fail with job_queue_stopped and go through
    // the cancellation step; a running one is waited for.
    ::portix::job_queue old_writes("device write jobs", 0, 1, 1);
    {
        std::lock_guard lock(handles_mutex_);
        write_queue_.swap(old_writes);
    }

    std::shared_ptr<ReadContext> context;
    std::thread thread;
    {
        std::lock_guard lock(read_mutex_);
        context = std::move(read_context_);
        thread = std::move(read_thread_);
    }
    if (context) {
        context->running.store(false);
        ::SetEvent(context->stop_event);
    }
    if (thread.joinable()) {
        try {
            if (thread.get_id() == std::this_thread::get_id()) {
                // Closed from an event handler on the read thread: the loop
                // ends when the handler returns, owning what it uses.
                thread.detach();
            } else {
                thread.join();
            }
        } catch (const std::system_error& e) {
            const std::string line = std::string("std::system_error: ") + __FILE__ + "(" +
                                     std::to_string(__LINE__) +
                                     ") code=" + e.code().category().name() + ":" +
                                     std::to_string(e.code().value()) + " what=" + e.what() + "\n";
            ::OutputDebugStringA(line.c_str());
        }
    }

    // Several threads may close at once (a removal wakes every user of the
    // device): only the one that takes the handles out releases them, since
    // a second release could hit a number the system has handed out again.
    HANDLE file = INVALID_HANDLE_VALUE;
    HDEVNOTIFY notification = nullptr;
    HANDLE open_marker = nullptr;
    {
        std::lock_guard lock(handles_mutex_);
        file = std::exchange(file_, INVALID_HANDLE_VALUE);
        notification = std::exchange(notification_, nullptr);
        open_marker = std::exchange(open_marker_, nullptr);
        open_.store(false);
    }

    // Writes still pending end now, so a completion that waits for one does
    // not hold the close up for the whole write wait. A watched handle is
    // the bus's: a removal may have closed it already.
    auto bus = bus_.lock();
    if (file != INVALID_HANDLE_VALUE) {
        if (notification == nullptr) {
            system_->CancelIoEx(file, nullptr);
        } else if (bus) {
            bus->cancel_watched_io(notification, file);
        }
    }
    if (notification != nullptr) {
        if (bus) {
            // The bus closes the handle unless a removal closed it already.
            bus->unregister_handle_notification(notification, file);
        }
    } else if (file != INVALID_HANDLE_VALUE) {
        system_->CloseHandle(file);
    }
    if (open_marker != nullptr) {
        system_->CloseHandle(open_marker);
    }
}
} // namespace portix
