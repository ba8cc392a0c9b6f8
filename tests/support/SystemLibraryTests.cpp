/*
 * Tests SystemLibrary, which loads a DLL from the system folder only and looks up its functions by
 * name. Each loaded function is traced back to the file it came from, and that file's folder is
 * compared with the system folder. The probe DLL beside the test program shows that neither an
 * ordinary search nor a path reaches anything outside the system folder. Move tests check that the
 * module stays loaded until its last owner goes.
 */
#include "platform/SystemLibrary.hpp"

#include "platform/Hid.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace ffbtest::support {
namespace {

using platform::SystemLibrary;

constexpr wchar_t probe_name[] = L"system_library_probe.dll";

std::wstring system_folder() {
    wchar_t path[MAX_PATH] = {};
    // GetSystemDirectoryW returns the number of characters copied, not counting the NUL.
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    return std::wstring(path, length);
}

// The file a loaded function comes from.
std::wstring file_of(void (*function)()) {
    HMODULE module = nullptr;
    // FROM_ADDRESS finds the module that contains the function, and UNCHANGED_REFCOUNT leaves its
    // load count alone, so no FreeLibrary is needed. On failure the path is empty.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(function), &module)) {
        return {};
    }
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    return std::wstring(path, length);
}

std::wstring folder_of(const std::wstring& path) {
    // Everything before the last backslash; with no backslash, npos keeps the whole string.
    return path.substr(0, path.find_last_of(L'\\'));
}

bool same_path(const std::wstring& a, const std::wstring& b) {
    // An ordinal comparison that ignores case, because the two calls may spell the folder with
    // different case.
    return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

TEST(SystemLibraryTest, LoadsTheDriversSystemDllsFromTheSystemFolder) {
    struct Case {
        const wchar_t* library;
        const char* function;
    };
    const Case cases[] = {{L"kernel32.dll", "GetTickCount"},
                          {L"hid.dll", "HidD_GetHidGuid"},
                          {L"dinput8.dll", "DirectInput8Create"},
                          {L"winmm.dll", "timeGetTime"},
                          {L"cfgmgr32.dll", "CM_Locate_DevNodeW"}};
    for (const Case& c : cases) {
        const SystemLibrary library(c.library);
        ASSERT_TRUE(library.loaded()) << c.function << " error " << library.error();
        EXPECT_EQ(library.error(), static_cast<DWORD>(ERROR_SUCCESS));
        const auto function = library.find<void (*)()>(c.function);
        ASSERT_NE(function, nullptr) << c.function;
        // The module file must lie in the system folder itself, not just in some folder on the
        // search path.
        EXPECT_TRUE(same_path(folder_of(file_of(function)), system_folder()))
            << c.function << " from "
            << std::string(file_of(function).begin(), file_of(function).end());
    }
}

TEST(SystemLibraryTest, TypedLookupCallsTheFunction) {
    const SystemLibrary hid(L"hid.dll");
    const auto get_hid_guid = hid.find<decltype(&HidD_GetHidGuid)>("HidD_GetHidGuid");
    ASSERT_NE(get_hid_guid, nullptr);
    GUID guid{};
    get_hid_guid(&guid);
    // GUID_DEVINTERFACE_HID
    const GUID expected = {
        0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
    EXPECT_TRUE(IsEqualGUID(guid, expected));
}

TEST(SystemLibraryTest, AMissingFunctionIsReportedAsNull) {
    const SystemLibrary hid(L"hid.dll");
    ASSERT_TRUE(hid.loaded());
    EXPECT_EQ(hid.find<void (*)()>("HidD_NoSuchFunction"), nullptr);

    // The slot starts at a non-null value so the test can see a failed lookup write null into it.
    auto slot = reinterpret_cast<decltype(&HidD_GetHidGuid)>(1);
    EXPECT_FALSE(hid.find("HidD_NoSuchFunction", slot));
    EXPECT_EQ(slot, nullptr);
    EXPECT_TRUE(hid.find("HidD_GetHidGuid", slot));
    EXPECT_NE(slot, nullptr);
}

// Neither a file the system folder lacks nor one that only lies beside the
// program (where an ordinary search would find it first) is loaded, and a
// path is never followed.
TEST(SystemLibraryTest, LoadsNothingFromOutsideTheSystemFolder) {
    // Loads the probe from the program's folder only to learn its full path, then frees it.
    const HMODULE beside = LoadLibraryExW(probe_name, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
    ASSERT_NE(beside, nullptr) << "the probe DLL is missing beside the test program";
    wchar_t probe_path[MAX_PATH] = {};
    GetModuleFileNameW(beside, probe_path, MAX_PATH);
    FreeLibrary(beside);

    struct Case {
        const wchar_t* name;
        DWORD error;
    };
    // A bare name the system folder lacks is not found even when the file lies beside the program.
    // A full path, a relative path and a null name are refused as bad parameters.
    const Case cases[] = {{L"norv_no_such_library.dll", ERROR_MOD_NOT_FOUND},
                          {probe_name, ERROR_MOD_NOT_FOUND},
                          {probe_path, ERROR_INVALID_PARAMETER},
                          {L".\\system_library_probe.dll", ERROR_INVALID_PARAMETER},
                          {nullptr, ERROR_INVALID_PARAMETER}};
    for (const Case& c : cases) {
        const std::wstring name = c.name != nullptr ? c.name : L"(null)";
        const SystemLibrary library(c.name);
        EXPECT_FALSE(library.loaded()) << std::string(name.begin(), name.end());
        EXPECT_EQ(library.error(), c.error) << std::string(name.begin(), name.end());
        // A library that failed to load finds no function.
        EXPECT_EQ(library.find<void (*)()>("system_library_probe"), nullptr);
    }
}

TEST(SystemLibraryTest, HoldsTheModuleUntilTheLastOwnerGoes) {
    // A DLL nothing else in this program loads.
    constexpr wchar_t name[] = L"hid.dll";
    // The check after the block shows unloading only if the module was not loaded before.
    ASSERT_EQ(GetModuleHandleW(name), nullptr);
    {
        SystemLibrary first(name);
        ASSERT_TRUE(first.loaded());
        SystemLibrary second(std::move(first));
        // Moving leaves the source empty: it is not loaded and finds nothing.
        EXPECT_FALSE(first.loaded());
        EXPECT_EQ(first.find<void (*)()>("HidD_GetHidGuid"), nullptr);
        EXPECT_NE(second.find<void (*)()>("HidD_GetHidGuid"), nullptr);

        SystemLibrary third(L"norv_no_such_library.dll");
        // Assigning into a library that failed to load hands it the module.
        third = std::move(second);
        EXPECT_TRUE(third.loaded());
        EXPECT_NE(GetModuleHandleW(name), nullptr);
    }
    // Once the only owner is gone, the module is unloaded again.
    EXPECT_EQ(GetModuleHandleW(name), nullptr);
}

} // namespace
} // namespace ffbtest::support
