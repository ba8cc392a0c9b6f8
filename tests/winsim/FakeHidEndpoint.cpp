/*
 * Drives the server end of one simulated HID pipe with overlapped I/O. Each read or write gets its
 * own manual-reset event, and a read takes one whole message of up to 65536 bytes. serve() starts
 * a thread that records each output report and writes the device's replies back as input. The
 * destructor signals the stop event and joins that thread before it closes the pipe, so the loop
 * never runs on a closed handle.
 */
#include "tests/winsim/FakeHidEndpoint.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::windows {
namespace {

constexpr DWORD kLongestMessage = 65536;

// One overlapped operation with its own event, closed with the object.
struct Overlapped {
    Overlapped() { ov.hEvent = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() { ::CloseHandle(ov.hEvent); }
    OVERLAPPED ov{};
};

} // namespace

FakeHidEndpoint::FakeHidEndpoint(HANDLE server)
    : server_(server), stop_event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

FakeHidEndpoint::~FakeHidEndpoint() {
    ::SetEvent(stop_event_);
    if (server_thread_.joinable()) {
        server_thread_.join();
    }
    ::CloseHandle(server_);
    ::CloseHandle(stop_event_);
}

std::optional<Bytes> FakeHidEndpoint::read_output(std::chrono::milliseconds timeout) {
    Overlapped op;
    Bytes buffer(kLongestMessage);
    DWORD read = 0;
    if (!::ReadFile(server_, buffer.data(), kLongestMessage, nullptr, &op.ov)) {
        if (::GetLastError() != ERROR_IO_PENDING) {
            return std::nullopt;
        }
        // On timeout the read is cancelled and then waited for, so the pipe no longer writes into
        // the buffer or signals the event by the time both go out of scope.
        if (::WaitForSingleObject(op.ov.hEvent, static_cast<DWORD>(timeout.count())) !=
            WAIT_OBJECT_0) {
            ::CancelIoEx(server_, &op.ov);
            ::GetOverlappedResult(server_, &op.ov, &read, TRUE);
            return std::nullopt;
        }
    }
    if (!::GetOverlappedResult(server_, &op.ov, &read, TRUE)) {
        return std::nullopt;
    }
    buffer.resize(read);
    return buffer;
}

bool FakeHidEndpoint::send_input(const Bytes& report) {
    if (disconnected_.load()) {
        return false;
    }
    Overlapped op;
    DWORD written = 0;
    if (!::WriteFile(server_, report.data(), static_cast<DWORD>(report.size()), nullptr, &op.ov) &&
        ::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // Waits for the write even when it went pending; a short write counts as failure.
    return ::GetOverlappedResult(server_, &op.ov, &written, TRUE) && written == report.size();
}

void FakeHidEndpoint::disconnect() {
    disconnected_.store(true);
    ::DisconnectNamedPipe(server_);
}

void FakeHidEndpoint::serve(std::shared_ptr<SimulatedVxpDevice> device) {
    server_thread_ = std::thread([this, device] { serve_loop(device); });
}

std::vector<Bytes> FakeHidEndpoint::served() const {
    std::lock_guard lock(served_mutex_);
    return served_;
}

void FakeHidEndpoint::serve_loop(std::shared_ptr<SimulatedVxpDevice> device) {
    Overlapped op;
    Bytes buffer(kLongestMessage);
    for (;;) {
        DWORD read = 0;
        // Restores the full size, because the previous pass shrank the buffer to the message it
        // read.
        buffer.assign(kLongestMessage, 0);
        ::ResetEvent(op.ov.hEvent);
        if (!::ReadFile(server_, buffer.data(), kLongestMessage, nullptr, &op.ov) &&
            ::GetLastError() != ERROR_IO_PENDING) {
            return;
        }
        HANDLE waits[2] = {stop_event_, op.ov.hEvent};
        // The stop event is first in the array, so it wins when both are signalled; the pending
        // read is then cancelled and drained before the loop returns, for the same reason as in
        // read_output.
        if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
            ::CancelIoEx(server_, &op.ov);
            ::GetOverlappedResult(server_, &op.ov, &read, TRUE);
            return;
        }
        if (!::GetOverlappedResult(server_, &op.ov, &read, FALSE)) {
            return;
        }
        buffer.resize(read);
        {
            std::lock_guard lock(served_mutex_);
            served_.push_back(buffer);
        }
        // Replies go out through send_input, so once disconnect() has run they are dropped.
        for (const auto& reply : device->receive(buffer)) {
            send_input(reply.bytes);
        }
    }
}

} // namespace ffbtest::windows
