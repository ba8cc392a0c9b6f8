#pragma once
#include <windows.h>

#include <string>
#include <vector>

// The hardware ids of the legacy wheels, whose OEM joystick entries must carry
// the car-controller flag (JOY_HWS_ISCARCTRL) in their "OEMData" value.
class CarControllerList {
public:
    CarControllerList();

    const std::vector<std::wstring>& Ids() const { return m_ids; }

    // Sets the flag under HKEY_LOCAL_MACHINE, then HKEY_CURRENT_USER.
    void MarkAll() const;
    // Sets the flag in every listed entry under `root` that has an "OEMData"
    // value of at most 8 bytes; everything else is left alone.
    void MarkUnder(HKEY root) const;

    static constexpr unsigned short kVendorId = 0x2E4B;

private:
    std::vector<std::wstring> m_ids;
};
