#pragma once
#include "legacy_driver/devices/CDeviceProperties.hpp"
#include "legacy_driver/devices/CForceParameter.hpp"
#include "legacy_driver/devices/CInput.hpp"
#include "legacy_driver/devices/DeviceMutex.hpp"
#include "legacy_driver/effects/CEffect.hpp"
#include "support/EscapeCommands.hpp"

#include <windows.h>

#include <dinputd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// One force-feedback device of the legacy driver, one per DirectInput
// joystick id: its input reader, properties, 64-slot effect table (handle
// h lives in slot h - 1), state flags and escape handlers. The device mutex
// is recursive, so an operation that holds it may take it again.
class CVDevice {
public:
    static constexpr uint32_t kEffectSlots = 64;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
    static constexpr uint32_t kInitialState =
        DIGFFS_EMPTY | DIGFFS_STOPPED | DIGFFS_ACTUATORSOFF | DIGFFS_POWERON;
    // The widest rotation range a wheel takes, in degrees.
    static constexpr uint32_t kWidestRange = 3600;

    CVDevice();
    virtual ~CVDevice();
    CVDevice(const CVDevice&) = delete;
    CVDevice& operator=(const CVDevice&) = delete;

    virtual HRESULT DownloadEffect(uint32_t type, uint32_t* handle, const DIEFFECT* effect,
                                   uint32_t flags);
    // The effect handle is not used by any escape command.
    virtual bool Escape(uint32_t effect, DIEFFESCAPE* escape);
    virtual HRESULT SetForceParameter(CForceParameter* parameter) = 0;
    virtual HRESULT GetForceParameter(CForceParameter* parameter) = 0;
    virtual HRESULT Init(uint32_t externalId);
    virtual HRESULT Release();
    virtual bool PropertiesChanged();
    virtual HRESULT ApplyProperties();
    virtual uint32_t FindFreeSlot();
    virtual HRESULT ApplyState();
    virtual CEffect* GetEffect(uint32_t slot);
    virtual HANDLE GetHidHandle();
    virtual int32_t ApplyResponseCurve(int32_t force);
    virtual CDeviceProperties* GetProperties();
    // Minimum, centre and maximum of X, then of Y.
    virtual const uint32_t* GetScaledCalibration(uint32_t (&out)[6]);
    virtual const uint32_t* GetRawCalibration(uint32_t (&out)[6]);
    virtual uint32_t GetInputReportLength();
    virtual uint32_t GetOutputReportLength();
    virtual uint8_t GetOutputReportId();
    virtual void GetOutputRange(uint8_t& low, uint8_t& high);
    virtual uint32_t GetButtons(const BYTE* report, uint32_t length);
    virtual uint32_t GetAxisValue(uint32_t axis, const BYTE* report, uint32_t length);
    virtual HRESULT SetRpmLeds(float rpm, float firstLedRpm, float redLineRpm);
    virtual bool GetLedCaps(Norv::Wheel::EscapeCommands::LedCaps* caps);
    virtual bool SetLedConfig(uint8_t mode, uint8_t count, const std::vector<uint32_t>& values);
    virtual bool SetRange(uint32_t degrees);
    virtual std::optional<uint32_t> GetRange();

    DWORD Lock(DWORD timeout);
    DWORD Unlock();

    static Norv::Wheel::EscapeCommands MakeEscapeHandlers(CVDevice* device);

    uint32_t GetState() const { return m_state; }
    uint32_t GetDeviceGain() const { return m_gain; }
    CInput* GetInput() const { return m_input.get(); }

protected:
    DeviceMutex m_mutex;
    std::unique_ptr<CInput> m_input;
    std::unique_ptr<CDeviceProperties> m_properties;
    std::array<std::unique_ptr<CEffect>, kEffectSlots> m_effects;
    uint32_t m_ledLevel = 0;
    uint32_t m_gain = DI_FFNOMINALMAX;
    uint32_t m_state = kInitialState;
    uint32_t m_appliedTime = 0;
    Norv::Wheel::EscapeCommands m_escapeHandlers;

private:
    // Writes the calibrations of X and Y into out, which it returns.
    static const uint32_t* PutCalibration(const CInput::Calibration& x,
                                          const CInput::Calibration& y, uint32_t (&out)[6]);
};
