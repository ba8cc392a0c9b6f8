#pragma once
#include "legacy_driver/simulation/CSimThread.hpp"

// Simulation thread of the wheel kinds: X force reports (0x11), the three
// device condition slots given to the three strongest native conditions, and
// a smoothed wheel velocity for the simulated damper.
class CWheelSimThread : public CSimThread {
public:
    explicit CWheelSimThread(CVDevice* device);
    ~CWheelSimThread() override;

    bool Run(bool stop) override;
    int Tick() override;

    int32_t GetNativeOwner(uint32_t deviceSlot) const { return m_nativeOwners[deviceSlot]; }

private:
    // The three strongest of the walk's native loads, ordered by effect
    // index, highest first (entries without an effect have index -1).
    static void ChooseStrongest(const SlotLoad (&loads)[CVDevice::kEffectSlots],
                                SlotLoad (&strongest)[3]);

    int32_t m_nativeOwners[3] = {-1, -1, -1};
    int32_t m_lastX = 1;
};
