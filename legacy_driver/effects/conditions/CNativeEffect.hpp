#pragma once
#include "legacy_driver/effects/CEffect.hpp"

#include <array>

// A condition effect that the device plays itself: it builds 64-byte
// condition reports and queues them to the simulation thread of its device,
// but only while the tick has given it one of the device's condition slots.
// A report is sent only when it differs from the last one the ring took.
class CNativeEffect : public CEffect {
public:
    static constexpr uint32_t ReportSize = 64;

    bool IsSimulated() const override { return false; }
    // Rescales the conditions by the gain source and applies them at once.
    HRESULT SetParameters(uint32_t flags, const DIEFFECT* eff) override;

    virtual void SetDeviceSlot(int32_t index) { m_deviceSlot = index; }
    // Builds the report of a slot index: the condition, or the stop command
    // without one. The calibration values are those the springs work from.
    virtual HRESULT BuildReport(uint32_t index, const DICONDITION* condition, uint32_t minimum,
                                uint32_t centre, uint32_t maximum);

    int32_t GetDeviceSlot() const { return m_deviceSlot; }
    const uint8_t* LastReportSent(uint32_t index) const {
        return m_lastSent[ReportIndex(index)].data();
    }

protected:
    // Which of the two reports a slot index uses, and its command byte.
    virtual uint32_t ReportIndex(uint32_t index) const = 0;
    virtual uint8_t Command(uint32_t index, bool stop) const = 0;
    // Bytes 1 to 6 of a condition report (byte 0 is the command).
    virtual void FillReport(uint8_t* report, const DICONDITION& condition, uint32_t minimum,
                            uint32_t centre, uint32_t maximum) = 0;

    // Routing of the joystick conditions (both axes, index 0 X and 1 Y) and
    // of the wheel conditions (X only, at the device slot).
    // Playing, out of its start delay and holding a device slot.
    bool Active() const;
    // Call after the base Update.
    void UpdateJoystick(bool mirror);
    void UpdateWheel();
    void StopJoystick();
    void StopWheel();
    // The owner's scaled calibration of an axis (0, 128, 255 without owner).
    void AxisCalibration(uint32_t axis, uint32_t& minimum, uint32_t& centre,
                         uint32_t& maximum) const;

    int32_t m_deviceSlot = -1;
    std::array<std::array<uint8_t, ReportSize>, 2> m_reports{};
    std::array<std::array<uint8_t, ReportSize>, 2> m_lastSent{};

private:
    void Queue(uint32_t reportIndex);
};
