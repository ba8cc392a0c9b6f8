/*
 * Implements IJoystickLocator over the joysticks map, keyed by joystick id. Locate checks, in
 * order, enumerationResult, whether the id exists (returning E_FAIL if not) and the entry's
 * formatResult, and only then hands out a Located that holds its own copy of the entry. Located
 * reports that copy's path, container id and per-axis calibration. alive counts the Located
 * objects not yet destroyed, so tests can check that every one is released.
 */
#pragma once
// A stand-in for DirectInput's joystick list: joysticks are added by id with
// the HID path (usually a PipeDeviceEnd's), container id and calibration that
// DirectInput would report.
#include "legacy_driver/system/IJoystickLocator.hpp"

#include <map>
#include <memory>
#include <string>

namespace ffbtest::legacy {

class FakeJoystickLocator : public IJoystickLocator {
public:
    struct Axis {
        HRESULT result = DI_OK;
        LONG minimum = 0;
        // The default calibration spans 0 to 65535 with its centre at 32768.
        LONG centre = 32768;
        LONG maximum = 65535;
    };
    struct Joystick {
        std::wstring path;
        GUID container{};
        Axis x;
        Axis y;
        HRESULT formatResult = DI_OK;
    };

    std::map<uint16_t, Joystick> joysticks;
    HRESULT enumerationResult = DI_OK;
    int locateCalls = 0;
    int alive = 0; // located joysticks not yet released

    HRESULT Locate(HINSTANCE, uint16_t joystickId,
                   std::unique_ptr<ILocatedJoystick>& found) override {
        ++locateCalls;
        // Cleared first, so every failing return leaves found empty.
        found.reset();
        if (FAILED(enumerationResult))
            return enumerationResult;
        auto it = joysticks.find(joystickId);
        if (it == joysticks.end())
            return E_FAIL;
        if (FAILED(it->second.formatResult))
            return it->second.formatResult;
        found = std::make_unique<Located>(*this, it->second);
        // formatResult is not a failure at this point, so a success code other than DI_OK can be
        // passed back along with the joystick.
        return it->second.formatResult;
    }

private:
    class Located : public ILocatedJoystick {
    public:
        Located(FakeJoystickLocator& owner, const Joystick& joystick)
            : m_owner(owner), m_joystick(joystick) {
            ++m_owner.alive;
        }
        ~Located() override { --m_owner.alive; }
        std::wstring HidPath() const override { return m_joystick.path; }
        GUID ContainerId() const override { return m_joystick.container; }
        HRESULT ReadCalibration(DWORD axisOffset, DIPROPCAL& calibration) override {
            // Offset 0 reads the X entry; any other offset reads Y.
            const Axis& a = axisOffset == 0 ? m_joystick.x : m_joystick.y;
            // Any result other than DI_OK, success codes included, is returned without touching
            // the calibration.
            if (a.result != DI_OK)
                return a.result;
            calibration.lMin = a.minimum;
            calibration.lCenter = a.centre;
            calibration.lMax = a.maximum;
            return DI_OK;
        }

    private:
        FakeJoystickLocator& m_owner;
        Joystick m_joystick;
    };
};

} // namespace ffbtest::legacy
