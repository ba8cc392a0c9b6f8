#pragma once
#include "legacy_driver/devices/kinds/CVHiResWheelDevice.hpp"

// The Zephal wheel: besides the high-resolution wheel it takes a rotation
// range and drives five RPM LEDs (escape commands).
class CVZephalWheelDevice final : public CVHiResWheelDevice {
public:
    CVZephalWheelDevice() : CVHiResWheelDevice(DeviceModels::Zephal, false) {}
    ~CVZephalWheelDevice() override { StopSimThread(); }

    HRESULT SetRpmLeds(float rpm, float firstLedRpm, float redLineRpm) override;
    bool GetLedCaps(Norv::Wheel::EscapeCommands::LedCaps* caps) override;
    bool SetRange(uint32_t degrees) override;
    std::optional<uint32_t> GetRange() override;

    uint32_t GetLedLevel() const { return m_ledLevel; }
    // Test seam: forgets the red-line blink state shared by every wheel.
    static void ResetRedLineBlink();

private:
    std::optional<uint32_t> m_range;
};
