/*
 * Walks the devices that SetupAPI lists for a class and hands each, with its hardware-id data, to
 * a visitor that can remove it; it also asks the configuration manager to rescan from the root
 * device node. for_each_device owns the device info list for the whole walk. The Device each
 * visitor sees borrows that list, the current entry and its hardware ids, so it is valid only
 * during that visit call.
 */
#include "support/Win32DeviceTree.hpp"

#include "platform/SystemLibrary.hpp"

#include <setupapi.h>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace Norv {

namespace {

struct DeviceInfoListCloser {
    void operator()(HDEVINFO list) const { SetupDiDestroyDeviceInfoList(list); }
};
using DeviceInfoList = std::unique_ptr<std::remove_pointer_t<HDEVINFO>, DeviceInfoListCloser>;

// The hardware-id data of one device, or nothing when it cannot be read.
std::optional<std::vector<wchar_t>> read_hardware_ids(HDEVINFO list, SP_DEVINFO_DATA& device) {
    std::vector<wchar_t> buffer;
    // Starts with no buffer: the first call fails with ERROR_INSUFFICIENT_BUFFER and reports the
    // size, and the loop grows the buffer and retries; a reported size no larger than what was
    // offered ends it, so the loop cannot spin.
    for (;;) {
        const DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
        DWORD required = 0;
        if (SetupDiGetDeviceRegistryPropertyW(list, &device, SPDRP_HARDWAREID, nullptr,
                                              reinterpret_cast<BYTE*>(buffer.data()), capacity,
                                              &required)) {
            // Only the bytes the call reports are data; an odd last byte is
            // no whole character.
            const DWORD returned = required < capacity ? required : capacity;
            buffer.resize(returned / sizeof(wchar_t));
            return buffer;
        }
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || required <= capacity) {
            return std::nullopt;
        }
        // Rounds bytes up to whole characters: 7 bytes needed give 4 wide characters, 8 bytes.
        buffer.assign((required + sizeof(wchar_t) - 1) / sizeof(wchar_t), L'\0');
    }
}

class Win32Device final : public IDeviceTree::Device {
public:
    Win32Device(HDEVINFO list, SP_DEVINFO_DATA& device, const std::vector<wchar_t>& hardware_ids)
        : list_(list), device_(device), hardware_ids_(hardware_ids) {}

    std::span<const wchar_t> hardware_ids() const override { return hardware_ids_; }
    bool remove() override { return SetupDiCallClassInstaller(DIF_REMOVE, list_, &device_); }

private:
    HDEVINFO list_;
    SP_DEVINFO_DATA& device_;
    const std::vector<wchar_t>& hardware_ids_;
};

} // namespace

bool Win32DeviceTree::for_each_device(const GUID& device_class,
                                      const std::function<void(Device&)>& visit) {
    const HDEVINFO raw = SetupDiGetClassDevsW(&device_class, nullptr, nullptr, DIGCF_ALLCLASSES);
    if (raw == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DeviceInfoList list(raw);
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    // Enumeration ends at the first index the call cannot fill; devices whose hardware ids cannot
    // be read are skipped, not reported.
    for (DWORD index = 0; SetupDiEnumDeviceInfo(list.get(), index, &device); ++index) {
        const auto hardware_ids = read_hardware_ids(list.get(), device);
        if (!hardware_ids) {
            continue;
        }
        Win32Device current(list.get(), device, *hardware_ids);
        visit(current);
    }
    return true;
}

CONFIGRET Win32DeviceTree::reenumerate() {
    // cfgmgr32.dll is not a known DLL: only the system folder's copy is used.
    const platform::SystemLibrary cfgmgr(L"cfgmgr32.dll");
    // Both entry points are looked up at run time; if either is missing, the call reports that it
    // is not implemented and touches no device.
    const auto locate = cfgmgr.find<decltype(&CM_Locate_DevNodeW)>("CM_Locate_DevNodeW");
    const auto reenumerate =
        cfgmgr.find<decltype(&CM_Reenumerate_DevNode)>("CM_Reenumerate_DevNode");
    if (locate == nullptr || reenumerate == nullptr) {
        return CR_CALL_NOT_IMPLEMENTED;
    }
    DEVINST root = 0;
    const CONFIGRET located = locate(&root, nullptr, CM_LOCATE_DEVNODE_NORMAL);
    if (located != CR_SUCCESS) {
        return located;
    }
    return reenumerate(root, 0);
}

} // namespace Norv
