/*
 * Decides whether a library device and a HID interface belong to the same wheel by walking the
 * Windows device tree with Configuration Manager functions loaded at run time. The library
 * device's hardware id is converted to UTF-16 and located as a device node, whose parent id is
 * read. The interface path is opened in a fresh SetupAPI information set, its device node's parent
 * found, and that parent's own parent id read. Only two equal, non-empty ids mean the same wheel.
 * Each call builds its own ConfigManager and information set, so calls share no state.
 */
#include "vxp_driver/wheel/DeviceTreePairing.hpp"

#include "device/interfaces/IDevice.hpp"
#include "platform/DeviceInstall.hpp"
#include "platform/SystemLibrary.hpp"
#include "support/WideStrings.hpp"

#include <array>

namespace Norv::Portix {
namespace {

// DEVPKEY_Device_Parent, spelled out so that no unit defines every key.
constexpr DEVPROPKEY kDeviceParent = {
    {0x4340a6c5, 0x93fa, 0x4706, {0x97, 0x2c, 0x7b, 0x64, 0x80, 0x08, 0xa5, 0xa7}}, 8};

// The parent property is read into a buffer of this many bytes.
constexpr ULONG kPropertyBytes = 520;

// cfgmgr32.dll is not a known DLL: only the system folder's copy is used.
struct ConfigManager {
    // The members are checked against null before use, so a function the library lacks makes the
    // lookup answer empty rather than fail.
    platform::SystemLibrary library{L"cfgmgr32.dll"};
    decltype(&CM_Locate_DevNodeW) locate =
        library.find<decltype(&CM_Locate_DevNodeW)>("CM_Locate_DevNodeW");
    decltype(&CM_Get_Parent) parent = library.find<decltype(&CM_Get_Parent)>("CM_Get_Parent");
    decltype(&CM_Get_DevNode_PropertyW) property =
        library.find<decltype(&CM_Get_DevNode_PropertyW)>("CM_Get_DevNode_PropertyW");

    std::wstring parent_property(DEVINST node) const {
        if (property == nullptr) {
            return {};
        }
        // 520 bytes hold 260 wide characters; size goes in as the buffer's capacity in bytes and
        // comes back as the bytes written.
        std::array<wchar_t, kPropertyBytes / sizeof(wchar_t)> buffer{};
        ULONG size = kPropertyBytes;
        DEVPROPTYPE type = 0;
        // Any failure, including a value too long for the buffer, and any non-string property give
        // an empty id, which same_wheel treats as no match.
        if (property(node, &kDeviceParent, &type, reinterpret_cast<PBYTE>(buffer.data()), &size,
                     0) != CR_SUCCESS ||
            type != DEVPROP_TYPE_STRING) {
            return {};
        }
        // The text ends at its NUL or at the end of what was returned.
        const std::size_t chars = std::min<std::size_t>(size / sizeof(wchar_t), buffer.size());
        // For example, 20 bytes returned give at most 10 characters, and the scan stops earlier at
        // a NUL.
        std::size_t length = 0;
        while (length < chars && buffer[length] != L'\0') {
            ++length;
        }
        return std::wstring(buffer.data(), length);
    }
};

// One device information set, destroyed in every case.
class DeviceInfoList {
public:
    // No class and no window: an empty set, which SetupDiOpenDeviceInterfaceW fills with the one
    // interface's device.
    DeviceInfoList() : list_(SetupDiCreateDeviceInfoList(nullptr, nullptr)) {}
    ~DeviceInfoList() {
        if (list_ != INVALID_HANDLE_VALUE) {
            SetupDiDestroyDeviceInfoList(list_);
        }
    }
    DeviceInfoList(const DeviceInfoList&) = delete;
    DeviceInfoList& operator=(const DeviceInfoList&) = delete;
    HDEVINFO get() const { return list_; }
    bool valid() const { return list_ != INVALID_HANDLE_VALUE; }

private:
    HDEVINFO list_;
};

} // namespace

// Both empty checks return false before comparing, so two sides whose parents are unknown never
// compare equal.
bool DeviceTreePairing::same_wheel(portix::IDevice& device, const std::wstring& interface_path) {
    if (interface_path.empty()) {
        return false;
    }
    const std::wstring a = parent_of_instance(Norv::utf8_to_wide(device.hardware_id()));
    if (a.empty()) {
        return false;
    }
    return a == grandparent_of_interface(interface_path);
}

std::wstring DeviceTreePairing::parent_of_instance(const std::wstring& instance_id) {
    const ConfigManager cm;
    if (cm.locate == nullptr || instance_id.empty()) {
        return {};
    }
    DEVINST node = 0;
    // CM_Locate_DevNodeW takes a non-const string, hence the copy.
    std::wstring id = instance_id;
    if (cm.locate(&node, id.data(), 0) != CR_SUCCESS) {
        return {};
    }
    return cm.parent_property(node);
}

std::wstring DeviceTreePairing::grandparent_of_interface(const std::wstring& interface_path) {
    const ConfigManager cm;
    const DeviceInfoList list;
    if (cm.parent == nullptr || !list.valid()) {
        return {};
    }
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    // Opening the interface adds its device to the empty set as element 0, which the next call
    // reads.
    if (!SetupDiOpenDeviceInterfaceW(list.get(), interface_path.c_str(), 0, &interface_data)) {
        return {};
    }
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    if (!SetupDiEnumDeviceInfo(list.get(), 0, &device)) {
        return {};
    }
    DEVINST parent = 0;
    // This is the parent of the interface's device; its parent property below is therefore the
    // grandparent.
    if (cm.parent(&parent, device.DevInst, 0) != CR_SUCCESS) {
        return {};
    }
    return cm.parent_property(parent);
}

} // namespace Norv::Portix
