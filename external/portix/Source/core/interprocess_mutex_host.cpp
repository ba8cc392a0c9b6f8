// Native builds have no named kernel mutexes. This stand-in keeps named,
// recursive, thread-owned mutexes in a process-wide table, so objects made
// for one name exclude each other across the threads of one process; it does
// not reach other processes.

#include "core/interprocess_mutex_platform.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace portix::interprocess_mutex_platform {
namespace {

struct NamedMutex {
    std::mutex ownership_lock; // guards owner and depth
    std::condition_variable released;
    std::thread::id owner;
    unsigned depth = 0;
};

// What a handle points to: one share of the named mutex.
struct HandleObject {
    std::shared_ptr<NamedMutex> mutex;
};

class NameTable {
public:
    std::shared_ptr<NamedMutex> open(const std::string& name) {
        std::lock_guard guard(names_lock_);
        std::erase_if(by_name_, [](const auto& entry) { return entry.second.expired(); });
        auto& slot = by_name_[name];
        auto mutex = slot.lock();
        if (!mutex) {
            mutex = std::make_shared<NamedMutex>();
            slot = mutex;
        }
        return mutex;
    }

private:
    std::mutex names_lock_; // guards by_name_
    std::map<std::string, std::weak_ptr<NamedMutex>> by_name_;
};

// Stands in for the system's table of named objects, which is global too.
NameTable& name_table() {
    static NameTable table;
    return table;
}

} // namespace

void* create(const std::string& name) {
    return new HandleObject{name_table().open(name)};
}

wait_result wait(void* handle, std::uint32_t timeout_ms) {
    if (handle == nullptr) {
        return wait_result::failed;
    }
    NamedMutex& m = *static_cast<HandleObject*>(handle)->mutex;
    const auto me = std::this_thread::get_id();
    std::unique_lock guard(m.ownership_lock);
    const auto available = [&] { return m.depth == 0 || m.owner == me; };
    if (timeout_ms == infinite_wait) {
        m.released.wait(guard, available);
    } else if (!m.released.wait_for(guard, std::chrono::milliseconds(timeout_ms), available)) {
        return wait_result::timeout;
    }
    m.owner = me;
    ++m.depth;
    return wait_result::acquired;
}

bool release(void* handle) {
    if (handle == nullptr) {
        return false;
    }
    NamedMutex& m = *static_cast<HandleObject*>(handle)->mutex;
    std::lock_guard guard(m.ownership_lock);
    if (m.depth == 0 || m.owner != std::this_thread::get_id()) {
        return false;
    }
    if (--m.depth == 0) {
        m.owner = std::thread::id();
        m.released.notify_all();
    }
    return true;
}

void close(void* handle) {
    delete static_cast<HandleObject*>(handle);
}

} // namespace portix::interprocess_mutex_platform
