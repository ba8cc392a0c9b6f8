// The real system-call layer's libraries: loaded from the system folder on
// first use, and callable from many threads from the first call on. The
// configuration manager's calls find their functions in whatever module
// cfgmgr32_module() answers.
#include "Windows/hid/Win32System.hpp"
#include "core/PortixException.hpp"
#include "platform/SystemLibrary.hpp"
#include "tests/common/BoundedThread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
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
    std::deque<ffbtest::BoundedThread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back(
            [&] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                GUID guid{};
                system.HidD_GetHidGuid(&guid);
                right += guid == hid ? 1 : 0;
                DEVINST parent = 0;
                // Node 0 is no device node: an error is answered, nothing is thrown.
                answered_cfgmgr += system.CM_Get_Parent(&parent, 0, 0) != CR_SUCCESS ? 1 : 0;
            },
            "a loading thread");
    }
    go.store(true);
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(right.load(), 8);
    EXPECT_EQ(answered_cfgmgr.load(), 8);
}

// A system whose configuration manager is the module it was given.
class StandInConfigurationManager : public portix::Win32System {
public:
    explicit StandInConfigurationManager(HMODULE module) : module_(module) {}
    HMODULE cfgmgr32_module() override {
        ++asked;
        return module_;
    }
    int asked = 0;

private:
    HMODULE module_;
};

// Each configuration-manager call, on node 0 (no device node), with the text
// it throws when its module lacks the function.
struct ConfigurationManagerCall {
    const char* missing_text;
    std::function<CONFIGRET(portix::Win32System&)> call;
};

std::vector<ConfigurationManagerCall> configuration_manager_calls() {
    return {
        {"CM_Get_Parent ProcAddress Missing",
         [](portix::Win32System& system) {
             DEVINST parent = 0;
             return system.CM_Get_Parent(&parent, 0, 0);
         }},
        {"CM_Get_Device_ID_Size ProcAddress Missing",
         [](portix::Win32System& system) {
             ULONG length = 0;
             return system.CM_Get_Device_ID_Size(&length, 0, 0);
         }},
        {"CM_Get_Device_ID ProcAddress Missing",
         [](portix::Win32System& system) {
             wchar_t id[64] = {};
             return system.CM_Get_Device_IDW(0, id, 64, 0);
         }},
        {"CM_Get_DevNode_Property ProcAddress Missing",
         [](portix::Win32System& system) {
             const DEVPROPKEY key{};
             DEVPROPTYPE type = 0;
             BYTE value[64] = {};
             ULONG size = sizeof(value);
             return system.CM_Get_DevNode_PropertyW(0, &key, &type, value, &size, 0);
         }},
    };
}

TEST(Win32SystemLoading, ConfigurationManagerCallsThrowWhenTheirModuleLacksTheFunction) {
    // The kernel exports none of the configuration manager's functions.
    StandInConfigurationManager system(::GetModuleHandleW(L"kernel32.dll"));
    for (const auto& c : configuration_manager_calls()) {
        SCOPED_TRACE(c.missing_text);
        try {
            c.call(system);
            ADD_FAILURE() << "nothing thrown";
        } catch (const portix::PortixExceptionDynamicLinkError& e) {
            EXPECT_STREQ(e.status().detail, c.missing_text);
            EXPECT_EQ(e.status().sys, DWORD{ERROR_PROC_NOT_FOUND}) << "the lookup's error";
            EXPECT_TRUE(e.status().payload.empty());
        }
    }
    EXPECT_EQ(system.asked, 4);
}

TEST(Win32SystemLoading, ConfigurationManagerCallsUseTheModuleTheSystemAnswers) {
    const platform::SystemLibrary cfgmgr32(L"cfgmgr32.dll");
    ASSERT_TRUE(cfgmgr32.loaded());
    StandInConfigurationManager system(cfgmgr32.handle());
    for (const auto& c : configuration_manager_calls()) {
        SCOPED_TRACE(c.missing_text);
        // Node 0 is no device node: an error is answered, nothing is thrown.
        EXPECT_NE(c.call(system), CR_SUCCESS);
    }
    EXPECT_EQ(system.asked, 4);
}

} // namespace
} // namespace ffbtest::windows
