/*
 * Tests device removal and OEM joystick registration against a FakeDeviceTree and against real
 * registry entries made for made-up ids. Removal by prefix walks each listed device's hardware-id
 * multi-string and removes a device when any of its ids begins with the prefix, matching case
 * exactly. The cases probe string boundaries, unterminated data and empty data. Removal by an id
 * list asks for the hid_interfaces class and then the usb_devices class for each id in turn. The
 * OEM tests check which user entries are deleted, which machine bindings are rewritten, and the
 * effects of running all the steps one after another.
 */
#include "support/DeviceRegistration.hpp"

#include "tests/support/FakeDeviceTree.hpp"
#include "tests/support/ScratchRegistry.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ffbtest::support {
namespace {

using Names = std::vector<std::wstring>;

// Only compared for identity: the tests check which class each listing asked the tree for.
constexpr GUID hid_interfaces = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID usb_devices = {
    0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

// The characters of a literal that may hold NULs, without its own terminator.
template <std::size_t N>
std::vector<wchar_t> raw(const wchar_t (&text)[N]) {
    // N counts the literal's own terminating NUL, so N - 1 keeps embedded NULs and drops just that
    // one; raw(L"A\0B") gives A, NUL, B.
    return {text, text + N - 1};
}

TEST(RemoveDevicesByPrefixTest, MatchesTheLeadingCharactersOfAnyListedId) {
    const std::wstring prefix = L"HID\\VID_2E4B&PID_1A02";
    struct Case {
        const char* what;
        std::vector<wchar_t> data;
        // Lets a case report fewer characters than it stores, which models data that ends early.
        std::size_t visible; // 0: all of data
        bool removed;
    };
    // Ids compare from their first character and case-sensitively, and an empty string ends the
    // list, so an id placed after it is not seen. An unterminated last id is still checked.
    const Case cases[] = {
        {"exact id", FakeDeviceTree::multi_string({L"HID\\VID_2E4B&PID_1A02"}), 0, true},
        {"revision part",
         FakeDeviceTree::multi_string({L"HID\\VID_2E4B&PID_1A02&REV_0100", L"HID\\VID_2E4B"}), 0,
         true},
        {"later id", FakeDeviceTree::multi_string({L"HID_DEVICE", L"HID\\VID_2E4B&PID_1A02"}), 0,
         true},
        {"lower case", FakeDeviceTree::multi_string({L"hid\\vid_2e4b&pid_1a02"}), 0, false},
        {"shorter id", FakeDeviceTree::multi_string({L"HID\\VID_2E4B&PID_1A0"}), 0, false},
        {"prefix inside", FakeDeviceTree::multi_string({L"XHID\\VID_2E4B&PID_1A02"}), 0, false},
        {"after the closing empty string", raw(L"HID_DEVICE\0\0HID\\VID_2E4B&PID_1A02\0\0"), 0,
         false},
        {"unterminated, last id matches", raw(L"HID_DEVICE\0HID\\VID_2E4B&PID_1A02&REV_1"), 0,
         true},
        // The data ends inside the id; the characters behind it would
        // complete the prefix, so only a walk past the end removes it.
        {"unterminated, cut inside the id", FakeDeviceTree::multi_string({prefix}),
         prefix.size() - 1, false},
        {"empty data", {L'\0'}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDeviceTree tree;
        // For the cut case the reported size is one character short of the prefix, so a match
        // would require reading past the reported data.
        tree.add_device(L"device", c.data, c.visible == 0 ? c.data.size() : c.visible);
        // Every case expects true: a listing that works succeeds whether or not any device
        // matched.
        EXPECT_TRUE(Norv::remove_devices_by_hardware_id_prefix(tree, hid_interfaces, prefix));
        EXPECT_EQ(tree.removed, c.removed ? Names{L"device"} : Names{});
    }
}

TEST(RemoveDevicesByPrefixTest, RemovesEveryMatchingDeviceOnceInListingOrder) {
    FakeDeviceTree tree;
    tree.add_device(L"first", FakeDeviceTree::multi_string(
                                  {L"HID\\VID_FFFE&PID_0001&REV_0001", L"HID\\VID_FFFE&PID_0001"}));
    tree.add_device(L"other", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0002"}));
    tree.add_device(L"second", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0001"}));
    EXPECT_TRUE(
        Norv::remove_devices_by_hardware_id_prefix(tree, usb_devices, L"HID\\VID_FFFE&PID_0001"));
    // first has two matching ids yet is removed once. other differs only in its last digit.
    EXPECT_EQ(tree.removed, (Names{L"first", L"second"}));
    // One prefix means one listing, of the class that was passed in.
    ASSERT_EQ(tree.listed_classes.size(), 1u);
    EXPECT_TRUE(IsEqualGUID(tree.listed_classes[0], usb_devices));
}

TEST(RemoveDevicesByPrefixTest, ReportsAListThatCannotBeMade) {
    FakeDeviceTree tree;
    tree.add_device(L"device", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0001"}));
    // The listing fails before any device is looked at, so nothing is removed and the call reports
    // false.
    tree.listing_fails = true;
    EXPECT_FALSE(
        Norv::remove_devices_by_hardware_id_prefix(tree, hid_interfaces, L"HID\\VID_FFFE"));
    EXPECT_TRUE(tree.removed.empty());
}

TEST(RemoveDevicesWithHardwareIdsTest, RemovesHidThenUsbDevicesOfEachIdInTurn) {
    FakeDeviceTree tree;
    tree.add_device(L"usb 1", FakeDeviceTree::multi_string({L"USB\\VID_FFFE&PID_0001&REV_0100"}));
    tree.add_device(L"hid 2", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0002&Col01"}));
    tree.add_device(L"hid 1", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0001"}));
    tree.add_device(L"usb 2", FakeDeviceTree::multi_string({L"USB\\VID_FFFE&PID_0002"}));
    tree.add_device(L"unrelated", FakeDeviceTree::multi_string({L"USB\\VID_FFFE&PID_0003"}));
    tree.add_device(L"other bus", FakeDeviceTree::multi_string({L"BTH\\VID_FFFE&PID_0001"}));

    const std::vector<std::wstring> ids = {L"VID_FFFE&PID_0001", L"VID_FFFE&PID_0002"};
    Norv::remove_devices_with_hardware_ids(tree, ids);

    // Removal goes id by id: the HID device of an id, then its USB device. The BTH device shares
    // the first id and the unrelated device is on USB, yet neither is removed.
    EXPECT_EQ(tree.removed, (Names{L"hid 1", L"usb 1", L"hid 2", L"usb 2"}));
    ASSERT_EQ(tree.listed_classes.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        // For two ids: hid_interfaces at positions 0 and 2, and usb_devices at 1 and 3.
        EXPECT_TRUE(IsEqualGUID(tree.listed_classes[i], i % 2 == 0 ? hid_interfaces : usb_devices))
            << i;
    }
}

TEST(RemoveDevicesWithHardwareIdsTest, AnEmptyIdRemovesNothing) {
    FakeDeviceTree tree;
    tree.add_device(L"any hid", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0001"}));
    tree.add_device(L"any usb", FakeDeviceTree::multi_string({L"USB\\VID_FFFE&PID_0001"}));
    // Devices on both buses are present, so an empty removal list shows that the empty id matched
    // nothing on either bus.
    const std::vector<std::wstring> ids = {std::wstring()};
    Norv::remove_devices_with_hardware_ids(tree, ids);
    EXPECT_TRUE(tree.removed.empty());
}

TEST(ReenumerateDeviceTreeTest, ReturnsTheTreesResult) {
    FakeDeviceTree tree;
    // A failing result is used so that the returned value cannot be confused with a default
    // success.
    tree.reenumerate_result = CR_NO_SUCH_DEVNODE;
    EXPECT_EQ(Norv::reenumerate_device_tree(tree), static_cast<CONFIGRET>(CR_NO_SUCH_DEVNODE));
    EXPECT_EQ(tree.reenumerations, 1);
}

TEST(Win32DeviceTreeTest, ListsTheMachinesDevices) {
    // Nothing on any machine carries this made-up id, so nothing is removed.
    EXPECT_TRUE(Norv::remove_devices_by_hardware_id_prefix(hid_interfaces,
                                                           L"HID\\VID_FFFE&PID_0001&FFB_TEST"));
}

// Registration against the real OEM joystick entries, with made-up ids.
class OemRegistrationTest : public ::testing::Test {
protected:
    // The same class in binary form and as the braced upper-case text the binding is expected to
    // hold.
    static constexpr CLSID driver_class = {
        0x0123abcd, 0x4567, 0x89ef, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
    static constexpr const wchar_t* driver_class_text = L"{0123ABCD-4567-89EF-0123-456789ABCDEF}";

    const std::vector<std::wstring> ids = {L"VID_FFFE&PID_0001", L"VID_FFFE&PID_0002"};
    // PID_0003 is not in ids. Its entries must be left untouched in both hives.
    OemScratch user_first{HKEY_CURRENT_USER, L"VID_FFFE&PID_0001"};
    OemScratch user_bystander{HKEY_CURRENT_USER, L"VID_FFFE&PID_0003"};
    OemScratch machine_first{HKEY_LOCAL_MACHINE, L"VID_FFFE&PID_0001"};
    OemScratch machine_second{HKEY_LOCAL_MACHINE, L"VID_FFFE&PID_0002"};
    OemScratch machine_third{HKEY_LOCAL_MACHINE, L"VID_FFFE&PID_0003"};
};

TEST_F(OemRegistrationTest, DeletesTheUsersEntriesOfTheIdsOnly) {
    // A subkey under the entry makes the deletion remove a tree, not an empty key.
    make_key(HKEY_CURRENT_USER, user_first.path() + L"\\Calibration\\0");
    make_key(HKEY_CURRENT_USER, user_bystander.path());
    EXPECT_TRUE(Norv::delete_user_oem_joystick_keys(ids));
    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, user_first.path()));
    EXPECT_TRUE(key_exists(HKEY_CURRENT_USER, user_bystander.path()));
}

TEST_F(OemRegistrationTest, RewritesOnlyExistingStringBindings) {
    // Only an existing string CLSID is rewritten.
    make_key(HKEY_LOCAL_MACHINE, machine_first.binding());
    ASSERT_TRUE(set_raw_string(HKEY_LOCAL_MACHINE, machine_first.binding(), L"CLSID", L"{old}"));
    // This entry has no binding subkey, and the write must not create one.
    make_key(HKEY_LOCAL_MACHINE, machine_second.path()); // entry without a binding
    make_key(HKEY_LOCAL_MACHINE, machine_third.binding());
    const std::uint32_t number = 1;
    // A DWORD CLSID must keep its type.
    ASSERT_TRUE(
        set_raw(HKEY_LOCAL_MACHINE, machine_third.binding(), L"CLSID", REG_DWORD, &number, 4));

    const std::vector<std::wstring> all = {L"VID_FFFE&PID_0001", L"VID_FFFE&PID_0002",
                                           L"VID_FFFE&PID_0003"};
    // All three ids are passed, so any entry that is skipped is skipped because of what it holds,
    // not because it is missing from the list.
    Norv::write_oem_force_feedback_clsid(driver_class, all);

    const auto written = query_raw(HKEY_LOCAL_MACHINE, machine_first.binding(), L"CLSID");
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->type, static_cast<DWORD>(REG_SZ));
    // The expected data is the text with its terminating NUL, as the REG_SZ value holds it.
    EXPECT_EQ(written->bytes, bytes_of(std::wstring(driver_class_text) + L'\0'));
    EXPECT_FALSE(key_exists(HKEY_LOCAL_MACHINE, machine_second.binding()));
    EXPECT_EQ(query_raw(HKEY_LOCAL_MACHINE, machine_third.binding(), L"CLSID")->type,
              static_cast<DWORD>(REG_DWORD));
}

TEST_F(OemRegistrationTest, RegistrationStepsInTheDriversOrder) {
    make_key(HKEY_CURRENT_USER, user_first.path() + L"\\Calibration");
    make_key(HKEY_LOCAL_MACHINE, machine_first.binding());
    ASSERT_TRUE(set_raw_string(HKEY_LOCAL_MACHINE, machine_first.binding(), L"CLSID", L"{old}"));
    FakeDeviceTree tree;
    tree.add_device(L"wheel", FakeDeviceTree::multi_string({L"HID\\VID_FFFE&PID_0001&REV_0001"}));
    tree.add_device(L"pedals", FakeDeviceTree::multi_string({L"USB\\VID_FFFE&PID_0002"}));

    // Deletion, removal, reenumeration and the CLSID write run in sequence, and each effect is
    // checked only at the end.
    EXPECT_TRUE(Norv::delete_user_oem_joystick_keys(ids));
    Norv::remove_devices_with_hardware_ids(tree, ids);
    EXPECT_EQ(Norv::reenumerate_device_tree(tree), static_cast<CONFIGRET>(CR_SUCCESS));
    Norv::write_oem_force_feedback_clsid(driver_class, ids);

    EXPECT_FALSE(key_exists(HKEY_CURRENT_USER, user_first.path()));
    // wheel is found through the HID listing of the first id, and pedals through the USB listing
    // of the second.
    EXPECT_EQ(tree.removed, (Names{L"wheel", L"pedals"}));
    EXPECT_EQ(tree.reenumerations, 1);
    EXPECT_EQ(query_raw(HKEY_LOCAL_MACHINE, machine_first.binding(), L"CLSID")->bytes,
              bytes_of(std::wstring(driver_class_text) + L'\0'));
}

} // namespace
} // namespace ffbtest::support
