/*
 * The constructor first brings in the locator and hid fakes through SystemServices::Override, then
 * makes a pipe with a unique name and lists it as the joystick's path. It starts the recorder
 * last, after every field it reads is set. The recorder waits for the driver to connect, then
 * reads messages until m_stop is signalled, storing each one with its arrival time under m_lock
 * and waking the waiters on m_changed. The test-side Reports, Count, Clear and the wait helpers
 * all go through that same lock. The destructor signals m_stop, joins the recorder and only then
 * closes the handles.
 */
#pragma once
// A simulated legacy device for the driver's own code: DirectInput lists it
// under a joystick id, its HID interface is the client end of a message-mode
// named pipe, and a recorder thread collects every output report the driver
// writes. Input reports (axes, buttons) are written back through the pipe.
#include "legacy_driver/system/SystemServices.hpp"
#include "tests/legacy_driver/FakeHidApi.hpp"
#include "tests/legacy_driver/FakeJoystickLocator.hpp"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::legacy {

class SimulatedLegacyDevice {
public:
    using Report = std::vector<uint8_t>;

    // A recorded report (report id included) that begins with these bytes.
    static bool StartsWith(const Report& report, const std::vector<uint8_t>& bytes) {
        // Checks the size first so std::equal never reads past the report; an empty byte list
        // matches any report.
        return report.size() >= bytes.size() &&
               std::equal(bytes.begin(), bytes.end(), report.begin());
    }

    // outputLength is the device's output report length (report id included).
    explicit SimulatedLegacyDevice(uint16_t productId, USHORT outputLength = 65,
                                   uint16_t joystickId = 0)
        : m_override(locator, hid) {
        // Process id and a process-wide counter keep each pipe name unique, even for devices built
        // one after another.
        static std::atomic<unsigned> counter{0};
        m_path = L"\\\\.\\pipe\\legacy-sim-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(counter++);
        // Pipe buffers hold 64 messages of at least 64 bytes: for outputLength 100, 6400 bytes
        // each way. The pipe allows one instance, the driver's end.
        const DWORD size = outputLength > 64 ? outputLength : 64;
        m_pipe = CreateNamedPipeW(m_path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                  size * 64, size * 64, 0, nullptr);
        // Manual-reset and unsignalled; only the destructor sets it, and once set it stays set for
        // every wait in the recorder.
        m_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        hid.productId = productId;
        hid.outputReportLength = outputLength;
        FakeJoystickLocator::Joystick joystick;
        joystick.path = m_path;
        // Default axis calibration: minimum 0, centre 128, maximum 255.
        joystick.x = {DI_OK, 0, 128, 255};
        joystick.y = {DI_OK, 0, 128, 255};
        locator.joysticks[joystickId] = joystick;
        m_recorder = std::thread([this] { Record(); });
    }

    ~SimulatedLegacyDevice() {
        // The recorder leaves its loop only on m_stop, so the event is set before the join. The
        // handles are closed after the join, once nothing uses them.
        SetEvent(m_stop);
        m_recorder.join();
        CloseHandle(m_pipe);
        CloseHandle(m_stop);
    }
    SimulatedLegacyDevice(const SimulatedLegacyDevice&) = delete;
    SimulatedLegacyDevice& operator=(const SimulatedLegacyDevice&) = delete;

    // Every report received so far.
    std::vector<Report> Reports() {
        std::lock_guard guard(m_lock);
        return m_reports;
    }
    // Milliseconds since the device was made at which each report arrived.
    std::vector<double> Times() {
        std::lock_guard guard(m_lock);
        return m_times;
    }
    size_t Count() {
        std::lock_guard guard(m_lock);
        return m_reports.size();
    }
    void Clear() {
        std::lock_guard guard(m_lock);
        m_reports.clear();
        m_times.clear();
    }
    // Waits (generously) until at least `count` reports arrived.
    bool WaitForCount(size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock guard(m_lock);
        // The predicate is checked before waiting, so this returns true at once when enough
        // reports have already arrived.
        return m_changed.wait_for(guard, timeout, [&] { return m_reports.size() >= count; });
    }
    // Waits (generously) until a report satisfies the predicate; returns it.
    std::optional<Report> WaitFor(const std::function<bool(const Report&)>& match,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock guard(m_lock);
        std::optional<Report> found;
        // On each wake, every report is scanned in arrival order and the first match is kept. If
        // none matches before the timeout, nullopt is returned.
        m_changed.wait_for(guard, timeout, [&] {
            for (const Report& r : m_reports)
                if (match(r)) {
                    found = r;
                    return true;
                }
            return false;
        });
        return found;
    }
    // A report starting with these bytes after the report id.
    std::optional<Report>
    WaitForCommand(std::vector<uint8_t> bytes,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return WaitFor(
            [bytes](const Report& r) {
                // The strict size check leaves room for the report id at r[0], which the
                // comparison skips.
                return r.size() > bytes.size() &&
                       std::equal(bytes.begin(), bytes.end(), r.begin() + 1);
            },
            timeout);
    }

    // Writes one input report in FakeHidApi's layout.
    bool SendInput(uint16_t x, uint16_t y, uint32_t buttons) {
        const std::vector<BYTE> report = FakeHidApi::Report(x, y, buttons);
        HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED o{};
        o.hEvent = done;
        DWORD written = 0;
        // The pipe is overlapped, so the write may be pending; it gets at most 5 seconds.
        bool ok =
            WriteFile(m_pipe, report.data(), static_cast<DWORD>(report.size()), &written, &o) != 0;
        if (!ok && GetLastError() == ERROR_IO_PENDING)
            ok = WaitForSingleObject(done, 5000) == WAIT_OBJECT_0 &&
                 GetOverlappedResult(m_pipe, &o, &written, FALSE);
        // On failure the write is cancelled and then waited for, so the OVERLAPPED and the event
        // on this stack are not in use when the method returns.
        if (!ok) {
            CancelIo(m_pipe);
            GetOverlappedResult(m_pipe, &o, &written, TRUE);
        }
        CloseHandle(done);
        return ok;
    }

    // Makes every read and write of the driver fail, like a removed device.
    void Unplug() { m_unplug = true; }

    FakeJoystickLocator locator;
    FakeHidApi hid;

private:
    void Record() {
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        OVERLAPPED o{};
        o.hEvent = event;
        ConnectNamedPipe(m_pipe, &o);
        HANDLE waits[2] = {m_stop, event};
        // Returns early only when the connect is still pending and m_stop fires first; the pending
        // connect is cancelled and waited out.
        if (GetLastError() == ERROR_IO_PENDING &&
            WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
            CancelIo(m_pipe);
            DWORD n = 0;
            GetOverlappedResult(m_pipe, &o, &n, TRUE);
            CloseHandle(event);
            return;
        }
        std::vector<uint8_t> buffer(4096);
        for (;;) {
            // After the disconnect the driver's reads and writes on the pipe fail, and so do the
            // recorder's own reads, which take the 10 ms branch below.
            if (m_unplug) {
                DisconnectNamedPipe(m_pipe);
                m_unplug = false;
            }
            ResetEvent(event);
            o = OVERLAPPED{};
            o.hEvent = event;
            DWORD got = 0;
            if (!ReadFile(m_pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, &o)) {
                const DWORD error = GetLastError();
                if (error == ERROR_IO_PENDING) {
                    // A 20 ms limit, so the unplug flag and m_stop are checked often even when the
                    // driver writes nothing.
                    const DWORD wait = WaitForMultipleObjects(2, waits, FALSE, 20);
                    if (wait == WAIT_OBJECT_0 || wait == WAIT_TIMEOUT) {
                        CancelIo(m_pipe);
                        // A read that completed just before the cancel is still stored; stop then
                        // leaves the loop, and a timeout starts another read.
                        const bool completed = GetOverlappedResult(m_pipe, &o, &got, TRUE) != 0;
                        if (completed)
                            Store(buffer, got);
                        if (wait == WAIT_OBJECT_0)
                            break;
                        continue;
                    }
                    // The event fired, but the read failed, so nothing is stored.
                    if (!GetOverlappedResult(m_pipe, &o, &got, FALSE))
                        continue;
                } else {
                    // A read that fails at once, as on a disconnected pipe, sleeps 10 ms on m_stop
                    // before trying again.
                    if (WaitForSingleObject(m_stop, 10) == WAIT_OBJECT_0)
                        break;
                    continue;
                }
            }
            // Reached for a read that finished at once or a pending read that completed.
            Store(buffer, got);
        }
        CloseHandle(event);
    }
    void Store(const std::vector<uint8_t>& buffer, DWORD got) {
        {
            std::lock_guard guard(m_lock);
            m_reports.emplace_back(buffer.begin(), buffer.begin() + got);
            m_times.push_back(std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - m_start)
                                  .count());
        }
        // Notifies after the lock is released, so woken waiters can take it at once.
        m_changed.notify_all();
    }

    // Built after the public locator and hid, which are declared earlier, and destroyed before
    // them.
    SystemServices::Override m_override;
    std::wstring m_path;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_stop = nullptr;
    std::atomic<bool> m_unplug{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Report> m_reports;
    std::vector<double> m_times;
    // Times counts from this point, set when the device is built.
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
    std::thread m_recorder;
};

} // namespace ffbtest::legacy
