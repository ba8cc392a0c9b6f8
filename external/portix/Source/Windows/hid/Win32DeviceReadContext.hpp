// What the read thread of a Win32Device uses, shared by its reading, closing
// and writing parts.
#pragma once

#include "Windows/hid/Win32Device.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace portix {

struct Win32Device::ReadContext {
    std::shared_ptr<IWin32System> system;
    HANDLE file = INVALID_HANDLE_VALUE;
    HDEVNOTIFY notification = nullptr;
    HANDLE stop_event = nullptr;
    HANDLE read_event = nullptr;
    OVERLAPPED overlapped{};
    DWORD input_length = 0;
    std::uint16_t product_id = 0;
    std::atomic<bool> running{true};
    std::atomic<bool> finished{false};
    std::mutex start_mutex; // guards started and thread_id
    std::condition_variable start_condition;
    bool started = false;
    std::thread::id thread_id;

    ~ReadContext() {
        for (HANDLE event : {stop_event, read_event}) {
            if (event != nullptr) {
                system->CloseHandle(event);
            }
        }
    }
};

} // namespace portix
