/*
 * Finds the DirectInput game controller with a given joystick id and returns it as an
 * ILocatedJoystick. Locate loads dinput8.dll, creates the DirectInput interface and enumerates
 * controllers. EnumDevicesCallback keeps, in a Search record, the first device whose joystick id,
 * HID path and container id it can read. Locate then moves the library, the interface and that
 * device into a LocatedJoystick, which owns them, and sets the device's data format before handing
 * it out.
 */
#include "legacy_driver/system/DirectInputJoystickLocator.hpp"

#include "platform/SystemLibrary.hpp"

#include <initguid.h>

#include <devpkey.h>
#include <setupapi.h>

#include <cstring>

namespace {

// DirectInput interface pointers released on scope exit.
template <typename T>
struct ComRelease {
    void operator()(T* p) const { p->Release(); }
};
template <typename T>
using ComPtr = std::unique_ptr<T, ComRelease<T>>;

class LocatedJoystick final : public ILocatedJoystick {
public:
    LocatedJoystick(platform::SystemLibrary dinput, ComPtr<IDirectInput8W> input,
                    IDirectInputDevice8W* device, const DIPROPGUIDANDPATH& path,
                    const GUID& container)
        : m_dinput(std::move(dinput)), m_input(std::move(input)), m_device(device), m_path(path),
          m_container(container) {}
    // The body drops the DirectInput interface, then unacquires and releases the device; m_dinput,
    // declared first, is destroyed only after the body has run.
    ~LocatedJoystick() override {
        m_input.reset();
        if (m_device != nullptr) {
            m_device->Unacquire();
            m_device->Release();
        }
    }

    // wcsnlen is bounded by the array's capacity, so the string ends at the first null or at the
    // end of wszPath.
    std::wstring HidPath() const override {
        const size_t capacity = sizeof m_path.wszPath / sizeof m_path.wszPath[0];
        return std::wstring(m_path.wszPath, wcsnlen(m_path.wszPath, capacity));
    }
    GUID ContainerId() const override { return m_container; }
    // Asks for one axis's calibration by its offset in the c_dfDIJoystick layout that Prepare set;
    // the HRESULT of GetProperty is returned as it is.
    HRESULT ReadCalibration(DWORD axisOffset, DIPROPCAL& calibration) override {
        std::memset(&calibration, 0, sizeof calibration);
        calibration.diph.dwSize = sizeof calibration;
        calibration.diph.dwHeaderSize = sizeof calibration.diph;
        calibration.diph.dwObj = axisOffset;
        calibration.diph.dwHow = DIPH_BYOFFSET;
        return m_device->GetProperty(DIPROP_CALIBRATION, &calibration.diph);
    }

    // The device is unacquired first because DirectInput sets a data format only on an unacquired
    // device; a failed Unacquire is returned without trying SetDataFormat.
    HRESULT Prepare() {
        const HRESULT unacquired = m_device->Unacquire();
        if (FAILED(unacquired))
            return unacquired;
        return m_device->SetDataFormat(&c_dfDIJoystick);
    }

private:
    // Unloaded only after the DirectInput objects it made are released.
    platform::SystemLibrary m_dinput;
    ComPtr<IDirectInput8W> m_input;
    IDirectInputDevice8W* m_device;
    DIPROPGUIDANDPATH m_path;
    GUID m_container;
};

// Shared by Locate and the enumeration callback: input and joystickId go in, and device, path and
// container come out. device is non-null only after a match, and Locate then owns that reference.
struct Search {
    IDirectInput8W* input;
    uint16_t joystickId;
    IDirectInputDevice8W* device = nullptr;
    DIPROPGUIDANDPATH path{};
    GUID container{};
};

// Opens the interface at path into an empty device info set, so that its device is element 0, and
// reads that device's container id. The set is destroyed on every path, and false means some step
// failed.
bool ReadContainerId(const wchar_t* path, GUID& container) {
    HDEVINFO set = SetupDiCreateDeviceInfoList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE)
        return false;
    bool ok = false;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    if (SetupDiOpenDeviceInterfaceW(set, path, 0, &interfaceData)) {
        SP_DEVINFO_DATA deviceData{};
        deviceData.cbSize = sizeof deviceData;
        DEVPROPTYPE type = 0;
        if (SetupDiEnumDeviceInfo(set, 0, &deviceData) &&
            SetupDiGetDevicePropertyW(set, &deviceData, &DEVPKEY_Device_ContainerId, &type,
                                      reinterpret_cast<PBYTE>(&container), sizeof container,
                                      nullptr, 0))
            ok = true;
    }
    SetupDiDestroyDeviceInfoList(set);
    return ok;
}

// Each device the callback creates but does not keep is released before it returns
// DIENUM_CONTINUE; the first that passes every check is stored in search and stops the
// enumeration.
BOOL CALLBACK EnumDevicesCallback(LPCDIDEVICEINSTANCEW instance, LPVOID context) {
    auto& search = *static_cast<Search*>(context);
    IDirectInputDevice8W* device = nullptr;
    if (FAILED(search.input->CreateDevice(instance->guidInstance, &device, nullptr)) ||
        device == nullptr)
        return DIENUM_CONTINUE;

    DIPROPDWORD id{};
    id.diph.dwSize = sizeof id;
    id.diph.dwHeaderSize = sizeof id.diph;
    id.diph.dwHow = DIPH_DEVICE;
    if (FAILED(device->GetProperty(DIPROP_JOYSTICKID, &id.diph)) ||
        id.dwData != search.joystickId) {
        device->Release();
        return DIENUM_CONTINUE;
    }

    std::memset(&search.path, 0, sizeof search.path);
    search.path.diph.dwSize = sizeof search.path;
    search.path.diph.dwHeaderSize = sizeof search.path.diph;
    search.path.diph.dwHow = DIPH_DEVICE;
    if (FAILED(device->GetProperty(DIPROP_GUIDANDPATH, &search.path.diph))) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    // The path is used as a string; never trust it to be terminated.
    search.path.wszPath[MAX_PATH - 1] = L'\0';

    if (!ReadContainerId(search.path.wszPath, search.container)) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    search.device = device;
    return DIENUM_STOP;
}

} // namespace

HRESULT DirectInputJoystickLocator::Locate(HINSTANCE instance, uint16_t joystickId,
                                           std::unique_ptr<ILocatedJoystick>& found) {
    // found is emptied first, so every failure below leaves it empty.
    found.reset();
    // dinput8.dll is not a known DLL: only the system folder's copy is used.
    platform::SystemLibrary dinput(L"dinput8.dll");
    if (!dinput.loaded())
        return HRESULT_FROM_WIN32(dinput.error());
    const auto create = dinput.find<decltype(&DirectInput8Create)>("DirectInput8Create");
    if (create == nullptr)
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    IDirectInput8W* rawInput = nullptr;
    HRESULT hr =
        create(instance, 0x0800, IID_IDirectInput8W, reinterpret_cast<void**>(&rawInput), nullptr);
    if (FAILED(hr))
        return hr;
    ComPtr<IDirectInput8W> input(rawInput);

    Search search{input.get(), joystickId};
    // Force-feedback controllers, aliases included, and also those not present.
    hr = input->EnumDevices(DI8DEVCLASS_GAMECTRL, EnumDevicesCallback, &search, 0x30100);
    if (FAILED(hr) || search.device == nullptr) {
        if (search.device != nullptr)
            search.device->Release();
        // An enumeration that succeeded without a match gives E_FAIL; a failed one gives its own
        // code.
        return hr == S_OK ? E_FAIL : (FAILED(hr) ? hr : E_FAIL);
    }

    auto joystick = std::make_unique<LocatedJoystick>(std::move(dinput), std::move(input),
                                                      search.device, search.path, search.container);
    // If Prepare fails, joystick goes out of scope on return, so its destructor releases the
    // device, the interface and the library, and found stays empty.
    hr = joystick->Prepare();
    if (FAILED(hr))
        return hr;
    found = std::move(joystick);
    return hr;
}
