#pragma once

#include <functional>
#include <mutex>
#include <thread>

namespace portix {

// The lifetime of a device's write thread: started by the first request,
// finished once by the device's close. Starting and finishing exclude each
// other, so a thread is never started after the finish looked for it.
class WriteThread {
public:
    WriteThread() = default;
    WriteThread(const WriteThread&) = delete;
    WriteThread& operator=(const WriteThread&) = delete;
    ~WriteThread();

    // Runs `main` on a new thread unless one was started or the thread was finished.
    void start(const std::function<void()>& main);
    // Joins the thread, or detaches it when called on it; later starts do nothing.
    void finish();
    // Whether a thread was started (it may have finished since).
    bool started();
    // Whether the caller is the thread.
    bool is_current();

private:
    std::mutex thread_mutex_; // guards both members
    std::thread thread_;
    bool finished_ = false;
};

} // namespace portix
