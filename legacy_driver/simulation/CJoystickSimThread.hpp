#pragma once
#include "legacy_driver/simulation/CSimThread.hpp"

// Simulation thread of the joystick kinds: sums the host-computed effects
// into one X/Y force report (0x51) and gives the device's condition slots to
// the strongest native condition.
class CJoystickSimThread : public CSimThread {
public:
    explicit CJoystickSimThread(CVDevice* device);
    ~CJoystickSimThread() override;

    bool Run(bool stop) override;
    int Tick() override;

    int32_t GetNativeOwner() const { return m_nativeOwner; }

private:
    int32_t m_lastX = 1;
    int32_t m_lastY = 1;
    int32_t m_nativeOwner = -1;
};
