#pragma once
// The device end of a message-mode, overlapped named pipe that stands in for
// a HID device handle: the code under test opens Path() as its device; the
// test reads the output reports written to it and writes input reports.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ffbtest::legacy {

class PipeDeviceEnd {
public:
    explicit PipeDeviceEnd(DWORD reportSize = 64) : m_reportSize(reportSize) {
        static std::atomic<unsigned> counter{0};
        m_path = L"\\\\.\\pipe\\legacy-hid-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                 std::to_wstring(counter++);
        m_pipe = CreateNamedPipeW(m_path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1,
                                  reportSize * 4, reportSize * 4, 0, nullptr);
        m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~PipeDeviceEnd() {
        if (m_pipe != INVALID_HANDLE_VALUE) {
            CancelIo(m_pipe);
            CloseHandle(m_pipe);
        }
        if (m_event != nullptr)
            CloseHandle(m_event);
    }
    PipeDeviceEnd(const PipeDeviceEnd&) = delete;
    PipeDeviceEnd& operator=(const PipeDeviceEnd&) = delete;

    const std::wstring& Path() const { return m_path; }
    bool Valid() const { return m_pipe != INVALID_HANDLE_VALUE && m_event != nullptr; }

    // Waits for the client end (the code under test) to be open.
    bool WaitConnected(DWORD timeoutMs = 5000) {
        OVERLAPPED o{};
        o.hEvent = m_event;
        ResetEvent(m_event);
        if (ConnectNamedPipe(m_pipe, &o))
            return true;
        const DWORD error = GetLastError();
        if (error == ERROR_PIPE_CONNECTED)
            return true;
        if (error != ERROR_IO_PENDING)
            return false;
        return Finish(o, timeoutMs).has_value();
    }

    // One output report written by the code under test, or nothing in time.
    std::optional<std::vector<uint8_t>> ReadReport(DWORD timeoutMs = 5000) {
        std::vector<uint8_t> buffer(m_reportSize);
        OVERLAPPED o{};
        o.hEvent = m_event;
        ResetEvent(m_event);
        DWORD got = 0;
        if (!ReadFile(m_pipe, buffer.data(), m_reportSize, &got, &o)) {
            if (GetLastError() != ERROR_IO_PENDING)
                return std::nullopt;
            const std::optional<DWORD> done = Finish(o, timeoutMs);
            if (!done)
                return std::nullopt;
            got = *done;
        } else {
            GetOverlappedResult(m_pipe, &o, &got, FALSE);
        }
        buffer.resize(got);
        return buffer;
    }

    // Writes one input report for the code under test to read.
    bool WriteReport(const std::vector<uint8_t>& report, DWORD timeoutMs = 5000) {
        OVERLAPPED o{};
        o.hEvent = m_event;
        ResetEvent(m_event);
        DWORD written = 0;
        if (WriteFile(m_pipe, report.data(), static_cast<DWORD>(report.size()), &written, &o))
            return true;
        if (GetLastError() != ERROR_IO_PENDING)
            return false;
        return Finish(o, timeoutMs).has_value();
    }

    // Makes the client's pending and later reads fail, like a removed device.
    void Unplug() { DisconnectNamedPipe(m_pipe); }

private:
    std::optional<DWORD> Finish(OVERLAPPED& o, DWORD timeoutMs) {
        DWORD got = 0;
        if (WaitForSingleObject(m_event, timeoutMs) != WAIT_OBJECT_0) {
            CancelIo(m_pipe);
            GetOverlappedResult(m_pipe, &o, &got, TRUE);
            return std::nullopt;
        }
        if (!GetOverlappedResult(m_pipe, &o, &got, FALSE))
            return std::nullopt;
        return got;
    }

    DWORD m_reportSize;
    std::wstring m_path;
    HANDLE m_pipe = INVALID_HANDLE_VALUE;
    HANDLE m_event = nullptr;
};

} // namespace ffbtest::legacy
