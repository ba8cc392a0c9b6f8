// The far end of one opened simulated HID handle: the server end of a
// message-mode overlapped named pipe. Output reports the host writes arrive
// here as messages; input reports written here are what the host's reads get.
// serve() hands every output report to a SimulatedVxpDevice and writes its
// answers back, on a thread of its own.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ffbtest {
class SimulatedVxpDevice;
}

namespace ffbtest::windows {

class FakeHidEndpoint {
public:
    explicit FakeHidEndpoint(HANDLE server);
    FakeHidEndpoint(const FakeHidEndpoint&) = delete;
    FakeHidEndpoint& operator=(const FakeHidEndpoint&) = delete;
    ~FakeHidEndpoint();

    // The next output report, or nothing when none came in time.
    std::optional<Bytes> read_output(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    bool send_input(const Bytes& report);
    // The pipe's client sees its reads fail, as a removed device.
    void disconnect();
    // Answers every output report with `device`'s input reports from now on.
    void serve(std::shared_ptr<SimulatedVxpDevice> device);
    // Output reports the serving thread passed on.
    std::vector<Bytes> served() const;

private:
    void serve_loop(std::shared_ptr<SimulatedVxpDevice> device);

    HANDLE server_;
    HANDLE stop_event_;
    std::atomic<bool> disconnected_{false};
    std::thread server_thread_;
    mutable std::mutex served_mutex_; // guards served_
    std::vector<Bytes> served_;
};

} // namespace ffbtest::windows
