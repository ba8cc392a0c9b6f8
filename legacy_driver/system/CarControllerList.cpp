/*
 * Builds the hardware id strings of the listed wheel products and sets the car-controller bit in
 * each one's OEM joystick entry. MarkAll runs MarkUnder on the machine root, then on the user
 * root, and each id is handled on its own, so a missing key or value only skips that id.
 */
#include "legacy_driver/system/CarControllerList.hpp"

#include <shlwapi.h>

#include <cstdio>

namespace {

constexpr wchar_t kOemRoot[] =
    L"System\\CurrentControlSet\\Control\\MediaProperties\\PrivateProperties\\Joystick\\OEM";
constexpr BYTE kIsCarController = 0x40; // JOY_HWS_ISCARCTRL in the first byte

// The legacy wheels; 0x1104 appears twice (the second pass finds it marked).
constexpr unsigned short kWheelProducts[] = {0x1101, 0x1102, 0x1103, 0x1104, 0x1105, 0x1106,
                                             0x1107, 0x1104, 0x1108, 0x1109, 0x110A, 0x110B};

} // namespace

CarControllerList::CarControllerList() {
    m_ids.reserve(std::size(kWheelProducts));
    for (unsigned short product : kWheelProducts) {
        wchar_t id[24];
        // With kVendorId 0x2E4B and product 0x1101 this writes L"VID_2E4B&PID_1101", 17 characters
        // plus the terminator, inside the 24-wide buffer.
        swprintf(id, std::size(id), L"VID_%04X&PID_%04X", kVendorId, product);
        m_ids.emplace_back(id);
    }
}

void CarControllerList::MarkAll() const {
    MarkUnder(HKEY_LOCAL_MACHINE);
    MarkUnder(HKEY_CURRENT_USER);
}

void CarControllerList::MarkUnder(HKEY root) const {
    for (const std::wstring& id : m_ids) {
        wchar_t path[MAX_PATH];
        if (PathCombineW(path, kOemRoot, id.c_str()) == nullptr)
            continue;
        BYTE data[8] = {};
        DWORD type = 0;
        DWORD size = sizeof data;
        if (SHGetValueW(root, path, L"OEMData", &type, data, &size) != ERROR_SUCCESS)
            continue;
        // An empty value, or one whose first byte already has the bit, is not written; otherwise
        // only that bit changes, and the value is written back with the type and size it was read
        // with.
        if (size == 0 || (data[0] & kIsCarController) != 0)
            continue;
        data[0] |= kIsCarController;
        SHSetValueW(root, path, L"OEMData", type, data, size);
    }
}
