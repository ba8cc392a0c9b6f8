/*
 * Checks that a thread can start, lock a mutex and join under the test framework.
 */
#include <gtest/gtest.h>
#include <thread>
#include <mutex>
TEST(Smoke, Threads) { std::mutex m; int x=0; std::thread t([&]{std::lock_guard l(m); x=1;}); t.join(); EXPECT_EQ(x,1); }
