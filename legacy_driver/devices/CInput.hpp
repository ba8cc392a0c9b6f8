/*
 * Declares the reader that maps a DirectInput joystick id to its HID device, together with the
 * calibration and report state it keeps.
 */
#pragma once
#include "legacy_driver/system/CarControllerList.hpp"
#include "legacy_driver/system/IHidApi.hpp"
#include "legacy_driver/system/IJoystickLocator.hpp"

#include <cstdint>
#include <memory>
#include <vector>

// Finds the device behind a DirectInput joystick id, opens its HID interface
// and reads its input reports and calibration.
class CInput {
public:
    // Minimum, centre and maximum of one axis: 0..65535 once scaled, or as DirectInput reports
    // them for the raw copies.
    struct Calibration {
        uint32_t minimum;
        uint32_t centre;
        uint32_t maximum;
    };

    explicit CInput(HINSTANCE instance);
    CInput(HINSTANCE instance, IJoystickLocator& locator, IHidApi& hid);
    virtual ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    HRESULT Open(uint16_t joystickId);
    HRESULT Close();

    uint32_t GetAxisValue(uint32_t axis, const BYTE* report, uint32_t length) const;
    uint32_t GetButtons(const BYTE* report, uint32_t length) const;
    uint16_t GetInputReportLength() const { return m_caps.InputReportByteLength; }
    uint16_t GetOutputReportLength() const { return m_caps.OutputReportByteLength; }
    uint32_t GetIds(uint16_t& vendor, uint16_t& product) const;

    HANDLE GetHidHandle() const { return m_hid; }
    uint16_t GetJoystickId() const { return m_joystickId; }
    const GUID& GetContainerId() const { return m_containerId; }
    const Calibration& GetScaledX() const { return m_scaledX; }
    const Calibration& GetScaledY() const { return m_scaledY; }
    const Calibration& GetRawX() const { return m_rawX; }
    const Calibration& GetRawY() const { return m_rawY; }

    // Joystick id held while no device is open.
    static constexpr uint16_t kNoJoystick = 32767;

private:
    void ReadCalibration(DWORD axisOffset, Calibration& scaled, bool keepRaw);
    void OpenHid(const std::wstring& path);

    IJoystickLocator& m_locator;
    IHidApi& m_hidApi;
    // Opened for overlapped reading and writing; INVALID_HANDLE_VALUE while closed or when the
    // path would not open.
    HANDLE m_hid = INVALID_HANDLE_VALUE;
    HINSTANCE m_instance;
    uint16_t m_joystickId = kNoJoystick;
    std::unique_ptr<ILocatedJoystick> m_joystick;
    Calibration m_scaledX{0, 32768, 65535};
    Calibration m_scaledY{0, 32768, 65535};
    Calibration m_rawX{0, 128, 255};
    Calibration m_rawY{0, 128, 255};
    // Null while closed or when the HID parse data could not be read; every report reader then
    // answers 0.
    PHIDP_PREPARSED_DATA m_preparsed = nullptr;
    HIDD_ATTRIBUTES m_attributes{};
    // Close leaves this as it is, so the report lengths keep their last values until the next
    // successful parse.
    HIDP_CAPS m_caps{};
    GUID m_containerId{};
    // Scratch list of GetButtons, sized once by Open; the readers run on the
    // device's own thread only.
    mutable std::vector<USAGE_AND_PAGE> m_usages;
    CarControllerList m_carControllers;
};
