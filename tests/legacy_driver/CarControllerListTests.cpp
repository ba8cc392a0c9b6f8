/*
 * Tests CarControllerList: its fixed list of legacy wheel ids, and MarkAll, which rewrites the
 * OEMData value under each listed id's joystick OEM key in both HKLM and HKCU. OemEntries seeds
 * those keys and values beforehand and removes every key it created when it goes out of scope. Get
 * then reads each value back so the test can check which entries changed.
 */
#include "legacy_driver/system/CarControllerList.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ffbtest::legacy {
namespace {

const std::wstring kOem =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\";

// Writes "OEMData" entries into the test prefix's registry and removes the
// entries it made when done.
class OemEntries {
public:
    // RegDeleteTreeW drops the whole id key with its value. It also runs for keys whose value
    // write failed, because Put records the key before writing.
    ~OemEntries() {
        for (const auto& [root, id] : m_made)
            RegDeleteTreeW(root, (kOem + id).c_str());
    }
    void Put(HKEY root, const std::wstring& id, DWORD type, const std::vector<BYTE>& data) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, (kOem + id).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        // Recorded as soon as the key exists, so a failed RegSetValueExW below still leaves a key
        // for the destructor to remove.
        m_made.emplace_back(root, id);
        ASSERT_EQ(
            RegSetValueExW(key, L"OEMData", 0, type, data.data(), static_cast<DWORD>(data.size())),
            ERROR_SUCCESS);
        RegCloseKey(key);
    }
    void PutKeyOnly(HKEY root, const std::wstring& id) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(root, (kOem + id).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        m_made.emplace_back(root, id);
        RegCloseKey(key);
    }
    // Reads into a 64-byte buffer and returns an empty vector when the value is missing or the
    // read fails, which is how the key-only entry shows. RRF_RT_ANY accepts any value type, so the
    // REG_DWORD entry's type can be checked.
    static std::vector<BYTE> Get(HKEY root, const std::wstring& id, DWORD* type = nullptr) {
        BYTE data[64] = {};
        DWORD size = sizeof data;
        DWORD t = 0;
        if (RegGetValueW(root, (kOem + id).c_str(), L"OEMData", RRF_RT_ANY, &t, data, &size) !=
            ERROR_SUCCESS)
            return {};
        if (type != nullptr)
            *type = t;
        return std::vector<BYTE>(data, data + size);
    }

private:
    std::vector<std::pair<HKEY, std::wstring>> m_made;
};

TEST(CarControllerList, ListsTwelveLegacyWheelIdsOfElevenWheels) {
    CarControllerList list;
    ASSERT_EQ(list.Ids().size(), 12u);
    EXPECT_EQ(list.Ids()[0], L"VID_2E4B&PID_1101");
    // The first id is checked by position. Sorting and dropping duplicates then leaves 11 of 12,
    // so exactly one id appears twice.
    std::vector<std::wstring> distinct = list.Ids();
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), 11u);
}

TEST(CarControllerList, MarksLegacyWheelsAsCarControllersInBothRoots) {
    OemEntries entries;
    const std::wstring wheel = L"VID_2E4B&PID_1101";
    const std::wstring listedTwice = L"VID_2E4B&PID_1104";
    const std::wstring dwordWheel = L"VID_2E4B&PID_1102";
    const std::wstring marked = L"VID_2E4B&PID_1103";
    const std::wstring oversized = L"VID_2E4B&PID_1105";
    const std::wstring noValue = L"VID_2E4B&PID_1106";
    const std::wstring other = L"VID_2E4B&PID_1F00"; // not a legacy wheel
    // Every case is written under both roots, so MarkAll has to reach HKLM and HKCU alike.
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        entries.Put(root, wheel, REG_BINARY, {0x10, 0, 0, 0, 0x22, 0x33, 0, 0});
        entries.Put(root, listedTwice, REG_BINARY, {0x10, 0, 0, 0, 0, 0, 0, 0});
        entries.Put(root, dwordWheel, REG_DWORD, {0x10, 0, 0, 0});
        entries.Put(root, marked, REG_BINARY, {0x41, 0, 0, 0, 0, 0, 0, 0});
        entries.Put(root, oversized, REG_BINARY, std::vector<BYTE>(9, 0x10));
        entries.Put(root, other, REG_BINARY, {0x10, 0, 0, 0, 0, 0, 0, 0});
        entries.PutKeyOnly(root, noValue);
    }

    // The expected bytes show 0x40 merged into the first byte while the other bytes stay: 0x10
    // becomes 0x50 and 0x41 already has it. listedTwice ends at 0x50, not with 0x40 added twice.
    // The 9-byte value, the id not in the list and the key without a value are left as they were.
    CarControllerList().MarkAll();

    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        SCOPED_TRACE(root == HKEY_LOCAL_MACHINE ? "HKLM" : "HKCU");
        EXPECT_EQ(OemEntries::Get(root, wheel),
                  std::vector<BYTE>({0x50, 0, 0, 0, 0x22, 0x33, 0, 0}));
        EXPECT_EQ(OemEntries::Get(root, listedTwice),
                  std::vector<BYTE>({0x50, 0, 0, 0, 0, 0, 0, 0}));
        DWORD type = 0;
        EXPECT_EQ(OemEntries::Get(root, dwordWheel, &type), std::vector<BYTE>({0x50, 0, 0, 0}));
        // Marking keeps the value's REG_DWORD type rather than rewriting it as binary.
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(OemEntries::Get(root, marked), std::vector<BYTE>({0x41, 0, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(OemEntries::Get(root, oversized), std::vector<BYTE>(9, 0x10));
        EXPECT_EQ(OemEntries::Get(root, other), std::vector<BYTE>({0x10, 0, 0, 0, 0, 0, 0, 0}));
        // A key that had no OEMData value gains none.
        EXPECT_TRUE(OemEntries::Get(root, noValue).empty());
    }
}

} // namespace
} // namespace ffbtest::legacy
