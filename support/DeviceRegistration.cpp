/*
 * Removes installed HID and USB devices whose hardware ids match given vendor and product ids,
 * deletes per-user OEM joystick registry entries, re-enumerates the device tree and points OEM
 * force-feedback entries at a CLSID. Each device-tree operation comes as a pair: one works on any
 * IDeviceTree, the other builds a Win32DeviceTree for the single call, so the matching logic can
 * run against another tree. A removed device is installed afresh only when the tree is enumerated
 * again, so reenumerate_device_tree has to run after the removals for the devices to come back.
 */
#include "support/DeviceRegistration.hpp"

#include "support/RegistryEntry.hpp"
#include "support/WideStrings.hpp"
#include "support/Win32DeviceTree.hpp"

#include <algorithm>

namespace Norv {

namespace {

constexpr wchar_t oem_joystick_path[] =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\";
constexpr wchar_t oem_force_feedback_path[] =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM\\%s"
    L"\\OEMForceFeedback";

// GUID_DEVINTERFACE_HID and GUID_DEVINTERFACE_USB_DEVICE; the import
// libraries carry only one of them.
constexpr GUID hid_interface_class = {
    0x4d1e55b2, 0xf16f, 0x11cf, {0x88, 0xcb, 0x00, 0x11, 0x11, 0x00, 0x00, 0x30}};
constexpr GUID usb_device_interface_class = {
    0xa5dcbf10, 0x6530, 0x11d2, {0x90, 0x1f, 0x00, 0xc0, 0x4f, 0xb9, 0x51, 0xed}};

// Walks the NUL-separated list up to its first empty string, or to the end of
// the data when it is not terminated.
bool has_hardware_id_with_prefix(std::span<const wchar_t> hardware_ids, std::wstring_view prefix) {
    // Example: "HID\\VID_1234&PID_5678\0HID\\VID_1234\0\0" yields two strings, and the empty one
    // at the final NUL stops the walk. With no NUL at all, find returns npos and min clamps end to
    // the size, so the last string is still tested.
    const std::wstring_view data(hardware_ids.data(), hardware_ids.size());
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t end = std::min(data.find(L'\0', start), data.size());
        if (end == start) {
            break;
        }
        if (data.substr(start, end - start).starts_with(prefix)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

} // namespace

bool remove_devices_by_hardware_id_prefix(IDeviceTree& tree, const GUID& device_class,
                                          std::wstring_view prefix) {
    return tree.for_each_device(device_class, [prefix](IDeviceTree::Device& device) {
        if (has_hardware_id_with_prefix(device.hardware_ids(), prefix)) {
            device.remove();
        }
    });
}

bool remove_devices_by_hardware_id_prefix(const GUID& device_class, std::wstring_view prefix) {
    Win32DeviceTree tree;
    return remove_devices_by_hardware_id_prefix(tree, device_class, prefix);
}

void remove_devices_with_hardware_ids(IDeviceTree& tree, std::span<const std::wstring> ids) {
    for (const std::wstring& id : ids) {
        // A bare "HID\" or "USB\" prefix would take every such device off
        // the machine.
        if (id.empty()) {
            continue;
        }
        // Example: id "VID_1234&PID_5678" gives the prefix "HID\\VID_1234&PID_5678", which also
        // matches any longer hardware id beginning with it. The results of both removals are
        // ignored.
        remove_devices_by_hardware_id_prefix(tree, hid_interface_class, L"HID\\" + id);
        remove_devices_by_hardware_id_prefix(tree, usb_device_interface_class, L"USB\\" + id);
    }
}

void remove_devices_with_hardware_ids(std::span<const std::wstring> ids) {
    Win32DeviceTree tree;
    remove_devices_with_hardware_ids(tree, ids);
}

bool delete_user_oem_joystick_keys(std::span<const std::wstring> ids) {
    for (const std::wstring& id : ids) {
        delete_registry_tree(HKEY_CURRENT_USER, oem_joystick_path, id);
    }
    return true;
}

CONFIGRET reenumerate_device_tree(IDeviceTree& tree) {
    return tree.reenumerate();
}

CONFIGRET reenumerate_device_tree() {
    Win32DeviceTree tree;
    return reenumerate_device_tree(tree);
}

void write_oem_force_feedback_clsid(const CLSID& clsid, std::span<const std::wstring> ids) {
    const std::wstring value = clsid_to_wstring(clsid);
    // Without CLSID text, nothing is written for any id.
    if (value.empty()) {
        return;
    }
    for (const std::wstring& id : ids) {
        // The id fills the %s of the path, giving "...\\OEM\\<id>\\OEMForceFeedback", and the
        // CLSID value is written there under HKEY_LOCAL_MACHINE.
        const std::wstring key_path = format_wide(oem_force_feedback_path, id.c_str());
        if (id.empty() || key_path.empty()) {
            continue;
        }
        RegistryEntry entry;
        entry.replace_value(HKEY_LOCAL_MACHINE, key_path, L"CLSID", value);
    }
}

} // namespace Norv
