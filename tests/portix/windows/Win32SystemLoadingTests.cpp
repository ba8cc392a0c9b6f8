// The real system-call layer's libraries: loaded from the system folder on
// first use, each function looked up once, and callable from many threads
// from the first call on.
#include "Windows/hid/Win32System.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace ffbtest::windows {
namespace {

TEST(Win32SystemLoading, FirstCallsFromManyThreadsAtOnceAllAnswer) {
    const GUID hid = {0x4D1E55B2, 0xF16F, 0x11CF, {0x88, 0xCB, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    portix::Win32System system;
    std::atomic<bool> go{false};
    std::atomic<int> right{0};
    std::atomic<int> answered_cfgmgr{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            GUID guid{};
            system.HidD_GetHidGuid(&guid);
            right += guid == hid ? 1 : 0;
            DEVINST parent = 0;
            // Node 0 is no device node: an error is answered, nothing is thrown.
            answered_cfgmgr += system.CM_Get_Parent(&parent, 0, 0) != CR_SUCCESS ? 1 : 0;
        });
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(right.load(), 8);
    EXPECT_EQ(answered_cfgmgr.load(), 8);
}

} // namespace
} // namespace ffbtest::windows
