/*
 * Walks the Windows device tree between interface paths, device nodes and instance ids, through
 * IWin32System. Each lookup wraps its device-information set in DeviceInfoSet, so the set is
 * destroyed on every early return. Ids and paths come back as lower-case UTF-8. Path-to-node
 * lookups open the interface in an empty set, whose element 0 is then the device that owns it, and
 * parents come from the configuration manager. Failures give an empty string, except in
 * parent_device_id, which falls back to its argument.
 */
#include "Windows/hid/DeviceTree.hpp"

#include "Windows/hid/DeviceInfoSet.hpp"
#include "Windows/hid/Win32Strings.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace portix {
namespace {

// Longest instance id Windows makes (MAX_DEVICE_ID_LEN) with its NUL.
constexpr ULONG kLongestInstanceId = 200;
// Upper bound for an interface detail record: a device path never comes near it.
constexpr DWORD kLongestInterfaceDetail = 64 * 1024;

} // namespace

// Two calls: the size first, then the id, into a buffer one wide character longer for the
// terminator that the size leaves out.
std::string device_instance_id(IWin32System& system, DEVINST node) {
    ULONG length = 0;
    if (system.CM_Get_Device_ID_Size(&length, node, 0) != CR_SUCCESS) {
        return {};
    }
    // The length comes from the system: it sizes the buffer only within the
    // longest id Windows makes.
    if (length == 0 || length >= kLongestInstanceId) {
        // For example, a reported 41 gives a 42-character buffer, while 0 or anything from 200 up
        // is refused.
        return {};
    }
    std::vector<wchar_t> buffer(length + 1, L'\0');
    if (system.CM_Get_Device_IDW(node, buffer.data(), length + 1, 0) != CR_SUCCESS) {
        return {};
    }
    // Terminated again in case the system filled every character.
    buffer.back() = L'\0';
    return wide_to_lower_utf8(buffer.data());
}

namespace {

// The device node that owns an interface path; 0 when a step fails.
DEVINST node_of_interface_path(IWin32System& system, const std::string& path) {
    if (path.empty()) {
        return 0;
    }
    // An empty set with no class: opening the interface below adds its device as the set's only
    // element.
    DeviceInfoSet set(system, system.SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set.valid()) {
        return 0;
    }
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    auto wide = utf8_to_wide_buffer(path);
    if (!system.SetupDiOpenDeviceInterfaceW(set.get(), wide.data(), 0, &interface_data)) {
        return 0;
    }
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    if (!system.SetupDiEnumDeviceInfo(set.get(), 0, &info)) {
        return 0;
    }
    return info.DevInst;
}

} // namespace

std::string parent_id_of_interface_path(IWin32System& system, const std::string& path) {
    // A failed node lookup gives 0, which skips the parent call.
    const DEVINST node = node_of_interface_path(system, path);
    DEVINST parent = 0;
    if (node == 0 || system.CM_Get_Parent(&parent, node, 0) != CR_SUCCESS) {
        return {};
    }
    return device_instance_id(system, parent);
}

std::string device_id_of_interface_path(IWin32System& system, const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // Same steps as node_of_interface_path, but ending in the device's own id instead of its
    // parent's.
    DeviceInfoSet set(system, system.SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set.valid()) {
        return {};
    }
    SP_DEVICE_INTERFACE_DATA interface_data{};
    interface_data.cbSize = sizeof(interface_data);
    auto wide = utf8_to_wide_buffer(path);
    if (!system.SetupDiOpenDeviceInterfaceW(set.get(), wide.data(), 0, &interface_data)) {
        return {};
    }
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    if (!system.SetupDiEnumDeviceInfo(set.get(), 0, &info)) {
        return {};
    }
    return device_instance_id(system, info.DevInst);
}

std::string parent_device_id(IWin32System& system, const std::string& instance_id) {
    if (instance_id.empty()) {
        return instance_id;
    }
    DeviceInfoSet set(system, system.SetupDiCreateDeviceInfoList(nullptr, nullptr));
    if (!set.valid()) {
        return instance_id;
    }
    SP_DEVINFO_DATA info{};
    info.cbSize = sizeof(info);
    auto wide = utf8_to_wide_buffer(instance_id);
    // Opens the device by its id, which fills info with the device's node.
    if (!system.SetupDiOpenDeviceInfoW(set.get(), wide.data(), nullptr, 0, &info)) {
        return instance_id;
    }
    DEVINST parent = 0;
    if (system.CM_Get_Parent(&parent, info.DevInst, 0) != CR_SUCCESS) {
        return instance_id;
    }
    std::string id = device_instance_id(system, parent);
    // An unreadable parent id also falls back to the argument.
    return id.empty() ? instance_id : id;
}

std::string read_interface_path(IWin32System& system, HDEVINFO set,
                                SP_DEVICE_INTERFACE_DATA& interface_data) {
    DWORD required = 0;
    // The first call passes no buffer and only learns the size. It is expected to fail with
    // ERROR_INSUFFICIENT_BUFFER; any other error ends the lookup.
    if (!system.SetupDiGetDeviceInterfaceDetailW(set, &interface_data, nullptr, 0, &required,
                                                 nullptr) &&
        system.GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        return {};
    }
    // The size from the system sizes the buffer: it must hold the record's
    // header and an empty path, and stay within what a path can need.
    constexpr DWORD kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);
    // For example, a reported 0x100 bytes passes. Anything below the header plus one wide
    // character, or above 64 KiB, is refused before allocation.
    if (required < kPathOffset + sizeof(wchar_t) || required > kLongestInterfaceDetail) {
        return {};
    }
    // The 64-bit elements align the record. The two spare elements leave room past `required` for
    // the terminator written below: 0x100 bytes give 34 elements, which is 272 bytes.
    std::vector<std::uint64_t> storage(required / sizeof(std::uint64_t) + 2);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // cbSize is the size of the fixed record, not of the buffer; the buffer size is passed in the
    // call.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    if (!system.SetupDiGetDeviceInterfaceDetailW(set, &interface_data, detail, required, nullptr,
                                                 nullptr)) {
        return {};
    }
    // The path ends within the buffer, whatever the system wrote.
    reinterpret_cast<wchar_t*>(storage.data())[required / sizeof(wchar_t)] = L'\0';
    return wide_to_lower_utf8(detail->DevicePath);
}

std::string interface_path_of_device(IWin32System& system, const std::string& instance_id,
                                     const GUID& interface_class) {
    if (instance_id.empty()) {
        return {};
    }
    auto wide = utf8_to_wide_buffer(instance_id);
    // With DIGCF_DEVICEINTERFACE, the instance id narrows the set to the interfaces of that one
    // device.
    DeviceInfoSet set(system, system.SetupDiGetClassDevsW(&interface_class, wide.data(), nullptr,
                                                          DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
    if (!set.valid()) {
        return {};
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof(data);
    // Index 0 takes only the first matching interface.
    if (!system.SetupDiEnumDeviceInterfaces(set.get(), nullptr, &interface_class, 0, &data)) {
        return {};
    }
    return read_interface_path(system, set.get(), data);
}

} // namespace portix
