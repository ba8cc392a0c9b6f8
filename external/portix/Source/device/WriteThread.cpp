/*
 * Holds at most one thread behind one mutex: start spawns it only before any finish, and finish
 * sets the flag and takes the thread out under the lock before joining it unlocked.
 */
#include "device/WriteThread.hpp"

namespace portix {

WriteThread::~WriteThread() {
    finish();
}

void WriteThread::start(const std::function<void()>& main) {
    std::lock_guard lock(thread_mutex_);
    if (finished_ || thread_.joinable()) {
        return;
    }
    thread_ = std::thread(main);
}

bool WriteThread::started() {
    std::lock_guard lock(thread_mutex_);
    return finished_ || thread_.joinable();
}

bool WriteThread::is_current() {
    std::lock_guard lock(thread_mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void WriteThread::finish() {
    std::thread thread;
    {
        std::lock_guard lock(thread_mutex_);
        finished_ = true;
        thread.swap(thread_);
    }
    if (!thread.joinable()) {
        return;
    }
    // Joining from the thread itself would throw, so it detaches instead.
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach();
    } else {
        thread.join();
    }
}

} // namespace portix
