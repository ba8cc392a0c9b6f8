// Turns a hang into a report: each cycle of the soak must finish within a
// limit. The soak says where it is (stage) as it goes; when a cycle outlives
// the limit the watchdog calls on_hang with the last stage it was told, on
// its own thread (the hung one cannot). on_hang is expected not to return
// normally (it ends the process): nothing can be joined after a hang.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace ffbtest::soak {

class SoakWatchdog {
public:
    using OnHang = std::function<void(const std::string& where)>;

    SoakWatchdog(std::chrono::milliseconds limit, OnHang on_hang);
    SoakWatchdog(const SoakWatchdog&) = delete;
    SoakWatchdog& operator=(const SoakWatchdog&) = delete;
    ~SoakWatchdog();

    // A new cycle: the limit counts from now.
    void begin_cycle(int cycle);
    // Where the cycle is now.
    void stage(std::string where);
    // "cycle N: stage"; what a crash report says. Never waits (a crashing
    // thread may hold the lock): "unknown" when the lock is taken.
    std::string where() const;

private:
    void watch();

    const std::chrono::milliseconds limit_;
    const OnHang on_hang_;
    mutable std::mutex stage_mutex_; // guards the fields below
    std::condition_variable changed_;
    int cycle_ = 0;
    std::string stage_ = "starting";
    std::chrono::steady_clock::time_point cycle_start_ = std::chrono::steady_clock::now();
    bool stop_ = false;
    std::thread watcher_; // last: started when everything else is made
};

} // namespace ffbtest::soak
