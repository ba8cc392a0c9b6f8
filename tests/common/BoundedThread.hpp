// Threads of a test that the test waits for with a bound. Where the thread
// uses the test's own objects, the test cannot return while it still runs:
// past the bound the program then ends, naming the test and what it waited
// for, rather than hang until an outer time-out kills it unnamed.
#pragma once

#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace ffbtest {

// Ends the program as a named failure of the running test: `what` (a thread
// did not end, a call did not return) within kWaitLimit.
[[noreturn]] inline void end_stuck_test(const std::string& what) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name =
        test ? std::string(test->test_suite_name()) + "." + test->name() : "no test";
    const std::string line = "[  FAILED  ] " + name + ": " + what + " within " +
                             std::to_string(kWaitLimit.count()) +
                             " s; the program ends here, as the test cannot return while a "
                             "thread of it still runs\n";
    std::fflush(stdout);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

// A call run on a thread of its own (std::async) whose outcome, and whose
// end when the test leaves, are waited for at most kWaitLimit.
template <class T>
class BoundedCall {
public:
    template <class Call>
    BoundedCall(Call call, std::string what)
        : what_(std::move(what)), result_(std::async(std::launch::async, std::move(call))) {}
    BoundedCall(const BoundedCall&) = delete;
    BoundedCall& operator=(const BoundedCall&) = delete;
    ~BoundedCall() {
        if (result_.valid()) {
            wait();
        }
    }

    T get() {
        wait();
        return result_.get();
    }
    // Whether the call returns within `limit` (less than kWaitLimit).
    bool returns_within(std::chrono::milliseconds limit) {
        return result_.wait_for(limit) == std::future_status::ready;
    }

private:
    void wait() {
        if (result_.wait_for(kWaitLimit) != std::future_status::ready) {
            end_stuck_test(what_ + " did not return");
        }
    }

    std::string what_;
    std::future<T> result_;
};

// `call` (named `what` in a failure) on a thread of its own.
template <class Call>
BoundedCall<std::invoke_result_t<Call>> call_in_background(std::string what, Call call) {
    return BoundedCall<std::invoke_result_t<Call>>(std::move(call), std::move(what));
}

// A std::thread whose join waits at most kWaitLimit.
class BoundedThread {
public:
    explicit BoundedThread(std::function<void()> body, std::string what = "a thread of the test")
        : what_(std::move(what)), thread_([body = std::move(body), ended = ended_] {
              body();
              ended->set_value();
          }) {}
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;
    ~BoundedThread() { join(); }

    // Whether the thread ends within `limit` (less than kWaitLimit).
    bool ends_within(std::chrono::milliseconds limit) {
        return returned_.wait_for(limit) == std::future_status::ready;
    }

    void join() {
        if (!thread_.joinable()) {
            return;
        }
        if (returned_.wait_for(kWaitLimit) != std::future_status::ready) {
            end_stuck_test(what_ + " did not end");
        }
        thread_.join();
    }

private:
    std::shared_ptr<std::promise<void>> ended_ = std::make_shared<std::promise<void>>();
    std::future<void> returned_ = ended_->get_future();
    std::string what_;
    std::thread thread_;
};

} // namespace ffbtest
