#include "core/interprocess_mutex.hpp"

#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ffbtest::core {
namespace {

using namespace portix;

unsigned long process_id() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<unsigned long>(getpid());
#endif
}

// A device interface path of its own for every use, so that test runs
// sharing one Windows session never meet each other's mutexes.
std::string unique_device_path() {
    static std::atomic<int> counter{0};
    return "\\\\?\\HID#VID_2E4B&PID_1B" + std::to_string(counter++) + "#" +
           std::to_string(process_id()) + "&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

// Holds the mutex of a path on a thread of its own (a Windows mutex belongs
// to the thread that took it) until release() or destruction, and at most
// kWaitLimit: a test that keeps it longer fails, and what waits for the mutex
// then ends.
class Holder {
public:
    enum class how { lock_call, lock_now };

    explicit Holder(std::string path, how taken = how::lock_call)
        : thread_(
              [this, path = std::move(path), taken] {
                  interprocess_mutex m(path, 1, taken == how::lock_now);
                  if (taken == how::lock_call) {
                      m.lock();
                  }
                  held_.set_value();
                  kept_too_long_ =
                      release_.get_future().wait_for(kWaitLimit) != std::future_status::ready;
                  if (taken == how::lock_call) {
                      m.unlock();
                  }
                  // With lock_now, destroying the object releases the mutex.
              },
              "the holder of the mutex") {
        if (held_.get_future().wait_for(kWaitLimit) != std::future_status::ready) {
            // The thread uses this object.
            end_stuck_test("the holder did not take the mutex");
        }
    }

    ~Holder() { release(); }

    void release() {
        if (released_) {
            return;
        }
        released_ = true;
        release_.set_value();
        thread_.join();
        EXPECT_FALSE(kept_too_long_) << "the mutex was held past the limit and let go unasked";
    }

private:
    std::promise<void> held_;
    std::promise<void> release_;
    bool released_ = false;
    std::atomic<bool> kept_too_long_{false};
    BoundedThread thread_;
};

TEST(InterprocessMutex, TimedOutWaitsHalveTheLimitUntilTheMutexIsFree) {
    const std::string path = unique_device_path();
    Holder holder(path);

    interprocess_mutex m(path, 1, false);
    EXPECT_EQ(m.configured_timeout_ms(), 1000);
    EXPECT_EQ(m.current_timeout_ms(), 1000u);
    // 1000 ms, then half of the previous limit, down to a zero wait that only
    // tests the mutex.
    for (const std::uint32_t next : {500u, 250u, 125u, 62u, 31u, 15u, 7u, 3u, 1u, 0u, 0u}) {
        m.lock();
        EXPECT_EQ(m.current_timeout_ms(), next);
    }

    // The timed-out waits did not take the mutex: releasing it here fails
    // without effect and the holder still has it.
    m.unlock();
    interprocess_mutex other(path, 1, false);
    other.lock();
    EXPECT_EQ(other.current_timeout_ms(), 500u);

    holder.release();
    m.lock();
    EXPECT_EQ(m.current_timeout_ms(), 1000u);
    m.unlock();
}

TEST(InterprocessMutex, AWaitGivenUpAcquiresNothingAndKeepsTheLimit) {
    const std::string path = unique_device_path();
    Holder holder(path);
    // Halved first, so that keeping the limit differs from both halving and
    // restoring it.
    interprocess_mutex bounded(path, 2, false);
    bounded.lock();
    ASSERT_EQ(bounded.current_timeout_ms(), 1000u);
    interprocess_mutex unbounded(path, 0, false);

    for (interprocess_mutex* m : {&bounded, &unbounded}) {
        SCOPED_TRACE(m->configured_timeout_ms());
        std::atomic<int> asked{0};
        auto waited = call_in_background(
            "the wait", [&] { return m->lock_unless([&] { return ++asked >= 3; }); });
        // Far below the limit (none at all for 0): only giving up ends the wait.
        const bool given_up = waited.returns_within(std::chrono::seconds(5));
        if (!given_up) {
            holder.release(); // so that a failing run ends
        }
        ASSERT_TRUE(given_up) << "the wait was not given up";
        EXPECT_FALSE(waited.get());
        EXPECT_EQ(asked.load(), 3);
    }
    EXPECT_EQ(bounded.current_timeout_ms(), 1000u);

    // A free mutex is taken before giving up is asked: the limit is restored.
    holder.release();
    EXPECT_TRUE(bounded.lock_unless([] { return true; }));
    EXPECT_EQ(bounded.current_timeout_ms(), 2000u);
    // Asked on another thread: the mutex admits its owner's thread again.
    const auto limit_elsewhere = call_in_background("the lock on another thread", [&] {
                                     interprocess_mutex again(path, 1, false);
                                     again.lock();
                                     return again.current_timeout_ms();
                                 }).get();
    EXPECT_EQ(limit_elsewhere, 500u) << "and held";
    bounded.unlock();
}

TEST(InterprocessMutex, AWaitThatIsNotGivenUpTimesOutAsLockDoes) {
    const std::string path = unique_device_path();
    Holder holder(path);
    interprocess_mutex m(path, 1, false);
    EXPECT_TRUE(m.lock_unless([] { return false; }));
    EXPECT_EQ(m.current_timeout_ms(), 500u);
    holder.release();
    EXPECT_TRUE(m.lock_unless([] { return false; }));
    EXPECT_EQ(m.current_timeout_ms(), 1000u);
    m.unlock();
}

// Spends `how_long` on the steady clock, the clock the limit runs on.
void spend(std::chrono::milliseconds how_long) {
    const auto until = std::chrono::steady_clock::now() + how_long;
    for (auto now = std::chrono::steady_clock::now(); now < until;
         now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_for(until - now);
    }
}

TEST(InterprocessMutex, TimeSpentDecidingWhetherToGiveUpCountsAgainstTheLimit) {
    const std::string path = unique_device_path();
    Holder holder(path);
    interprocess_mutex m(path, 1, false);
    int asked = 0;
    auto waited = call_in_background("the wait", [&] {
        return m.lock_unless([&] {
            ++asked;
            spend(std::chrono::milliseconds(50));
            return false;
        });
    });
    const bool timed_out = waited.returns_within(std::chrono::seconds(10));
    if (!timed_out) {
        holder.release(); // so that a failing run ends
    }
    ASSERT_TRUE(timed_out) << "the wait did not time out";
    EXPECT_TRUE(waited.get());
    EXPECT_EQ(m.current_timeout_ms(), 500u);
    // Each answer takes 50 ms of the second: at most 20 fit, however long the
    // waits between them last. Counting every wait as its 20 ms would allow 49.
    EXPECT_LE(asked, 20);
}

TEST(InterprocessMutex, BackslashesAndSlashesNameTheSameMutex) {
    const std::string with_backslashes = unique_device_path();
    std::string with_slashes = with_backslashes;
    for (char& ch : with_slashes) {
        if (ch == '\\') {
            ch = '/';
        }
    }
    ASSERT_NE(with_slashes, with_backslashes);
    Holder holder(with_backslashes);

    interprocess_mutex same(with_slashes, 1, false);
    same.lock();
    EXPECT_EQ(same.current_timeout_ms(), 500u);

    // Another path is another mutex.
    interprocess_mutex unrelated(with_backslashes + "x", 1, false);
    unrelated.lock();
    EXPECT_EQ(unrelated.current_timeout_ms(), 1000u);
    unrelated.unlock();

#ifdef _WIN32
    // The system knows the mutex under the prefixed, slashed name, in the
    // session's local namespace.
    const std::string name = "norv.vxp:" + with_slashes;
    HANDLE opened = OpenMutexA(SYNCHRONIZE, FALSE, name.c_str());
    EXPECT_NE(opened, nullptr);
    if (opened != nullptr) {
        CloseHandle(opened);
    }
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, with_slashes.c_str()), nullptr);
#endif
}

TEST(InterprocessMutex, ZeroTimeoutWaitsWithoutLimit) {
    const std::string path = unique_device_path();
    Holder holder(path);

    std::promise<void> waiting;
    std::atomic<bool> acquired{false};
    std::uint32_t limit_after = 12345;
    BoundedThread waiter(
        [&] {
            interprocess_mutex m(path, 0, false);
            waiting.set_value();
            m.lock();
            acquired = true;
            limit_after = m.current_timeout_ms();
            m.unlock();
        },
        "the waiter without limit");
    if (waiting.get_future().wait_for(kWaitLimit) != std::future_status::ready) {
        holder.release(); // the waiter's lock then ends
        FAIL() << "the waiter did not start";
    }
    // The clock is a waiter limited to one second that starts after the
    // unlimited one: once it has given up, an unlimited wait that meant "do
    // not wait" would have returned long ago.
    interprocess_mutex limited(path, 1, false);
    limited.lock();
    EXPECT_EQ(limited.current_timeout_ms(), 500u);
    EXPECT_FALSE(acquired);

    holder.release();
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(limit_after, 0u);
}

TEST(InterprocessMutex, LockNowHoldsFromConstructionToDestruction) {
    const std::string path = unique_device_path();
    Holder holder(path, Holder::how::lock_now);

    interprocess_mutex waiter(path, 1, false);
    waiter.lock();
    EXPECT_EQ(waiter.current_timeout_ms(), 500u);

    holder.release(); // destroys the holder's object
    waiter.lock();
    EXPECT_EQ(waiter.current_timeout_ms(), 1000u);
    waiter.unlock();
}

TEST(InterprocessMutex, LockNowThatTimesOutReleasesNothingOnDestruction) {
    const std::string path = unique_device_path();
    Holder holder(path);
    {
        interprocess_mutex late(path, 1, true);
        EXPECT_EQ(late.current_timeout_ms(), 500u);
    }
    // The destructor's release without ownership had no effect.
    interprocess_mutex probe(path, 1, false);
    probe.lock();
    EXPECT_EQ(probe.current_timeout_ms(), 500u);
}

TEST(InterprocessMutex, EmptyPathHasNoMutex) {
    interprocess_mutex m("", 15, true);
    EXPECT_EQ(m.configured_timeout_ms(), 15000);
    EXPECT_EQ(m.current_timeout_ms(), 15000u);
    // The failed wait on no mutex is not a timeout: the limit is not halved.
    m.lock();
    EXPECT_EQ(m.current_timeout_ms(), 15000u);
    m.unlock();

    // Two objects without a path do not exclude each other.
    std::uint32_t other_limit = 0;
    BoundedThread other(
        [&] {
            interprocess_mutex n("", 1, false);
            n.lock();
            other_limit = n.current_timeout_ms();
            n.unlock();
        },
        "the other thread");
    other.join();
    EXPECT_EQ(other_limit, 1000u);
}

#ifdef _WIN32

// A second process: this test executable started again with a filter that
// selects only InterprocessMutexChild and the variable below naming what to
// do ("<mode>|<path>"). The child reports through its exit code.
constexpr char child_variable[] = "PORTIX_INTERPROCESS_MUTEX_CHILD";
constexpr UINT child_passed = 42;
constexpr UINT child_failed = 1;

TEST(InterprocessMutexChild, TakesTheMutexOfTheParentsPath) {
    char value[2048];
    const DWORD length = GetEnvironmentVariableA(child_variable, value, sizeof value);
    if (length == 0 || length >= sizeof value) {
        GTEST_SKIP() << "runs only as the child process of InterprocessMutexProcess";
    }
    const std::string spec(value, length);
    const auto bar = spec.find('|');
    const std::string mode = spec.substr(0, bar);
    const std::string path = bar == std::string::npos ? std::string() : spec.substr(bar + 1);

    interprocess_mutex m(path, 1, false);
    m.lock();
    bool ok = false;
    if (mode == "held") {
        // The parent holds it: the wait times out.
        ok = m.current_timeout_ms() == 500u;
    } else if (mode == "free") {
        ok = m.current_timeout_ms() == 1000u;
        m.unlock();
    } else if (mode == "abandon") {
        // Ends the process while owning the mutex.
        ok = m.current_timeout_ms() == 1000u;
    }
    std::fflush(stdout);
    ExitProcess(ok ? child_passed : child_failed);
}

UINT run_child(const std::string& mode, const std::string& path) {
    wchar_t exe[MAX_PATH];
    const DWORD exe_length = GetModuleFileNameW(nullptr, exe, MAX_PATH);
    if (exe_length == 0 || exe_length >= MAX_PATH) {
        ADD_FAILURE() << "GetModuleFileNameW failed";
        return child_failed;
    }
    std::wstring command = L"\"" + std::wstring(exe, exe_length) +
                           L"\" --gtest_filter=InterprocessMutexChild.* --gtest_brief=1";

    // The child inherits the variable; the parent drops it again at once.
    SetEnvironmentVariableA(child_variable, (mode + "|" + path).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(child_variable, nullptr);
    if (!started) {
        ADD_FAILURE() << "CreateProcessW failed: " << GetLastError();
        return child_failed;
    }
    CloseHandle(process.hThread);
    DWORD exit_code = child_failed;
    if (WaitForSingleObject(process.hProcess, kWaitLimitMs) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &exit_code);
    } else {
        ADD_FAILURE() << "child process did not end";
        TerminateProcess(process.hProcess, child_failed);
    }
    CloseHandle(process.hProcess);
    return exit_code;
}

TEST(InterprocessMutexProcess, ExcludesAnotherProcess) {
    const std::string path = unique_device_path();
    interprocess_mutex mine(path, 1, false);
    mine.lock();
    EXPECT_EQ(mine.current_timeout_ms(), 1000u);
    EXPECT_EQ(run_child("held", path), child_passed);

    mine.unlock();
    EXPECT_EQ(run_child("free", path), child_passed);
}

TEST(InterprocessMutexProcess, MutexAbandonedByAnEndedProcessIsTaken) {
    const std::string path = unique_device_path();
    interprocess_mutex mine(path, 1, false);
    {
        Holder holder(path);
        mine.lock();
        EXPECT_EQ(mine.current_timeout_ms(), 500u);
    }
    EXPECT_EQ(run_child("abandon", path), child_passed);

    // Taking an abandoned mutex counts as taking it: the limit is restored
    // and this process now owns it.
    mine.lock();
    EXPECT_EQ(mine.current_timeout_ms(), 1000u);
    EXPECT_EQ(run_child("held", path), child_passed);
    mine.unlock();
}

#endif

} // namespace
} // namespace ffbtest::core
