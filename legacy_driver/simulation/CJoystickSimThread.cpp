/*
 * Each tick updates every effect under the device mutex and hands device slot 0 to the native
 * effect with the largest load. It then sums and scales the host-computed forces and writes an X/Y
 * report only when the clamped totals differ from the last accepted ones.
 */
#include "legacy_driver/simulation/CJoystickSimThread.hpp"

#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/simulation/CElapsedTime.hpp"

CJoystickSimThread::CJoystickSimThread(CVDevice* device) : CSimThread(device) {}

CJoystickSimThread::~CJoystickSimThread() {
    // Stopped here so that the thread ends while this object's Run and Tick are still the ones it
    // calls.
    Stop();
}

bool CJoystickSimThread::Run(bool stop) {
    return RunStep(stop, InputReads::Event);
}

int CJoystickSimThread::Tick() {
    CTimerPeriod period;
    period.Begin();
    const CElapsedTime elapsed{BeginTick()};
    EffectWalk walk;
    uint32_t bestLoad = 0;
    int32_t best = -1;

    {
        DeviceLock lock(*m_device);
        WalkEffects(elapsed, false, walk);
        // The first of the strongest natives gets the condition slots.
        for (const SlotLoad& native : walk.natives) {
            // The comparison is strict, so among equal loads the lowest slot wins and a zero load
            // never wins.
            if (native.index >= 0 && native.load > bestLoad) {
                bestLoad = native.load;
                best = native.index;
            }
        }
        if (best >= 0)
            HandOverDeviceSlot(m_nativeOwner, best, 0, elapsed, true);
    }

    int32_t x = 0;
    int32_t y = 0;
    TotalForce(walk, x, y);
    bool sent = false;
    if (x != m_lastX || y != m_lastY) {
        uint8_t* buffer = ClearedReportBuffer();
        const uint8_t bx = ForceByteX(x);
        const uint8_t by = ForceByteY(y);
        // When both axes sit at the centre byte 0x80 (force 0), the 0x53 report is sent instead of
        // a force report.
        if (bx == 0x80 && by == 0x80) {
            buffer[1] = 0x53;
        } else {
            buffer[1] = 0x51;
            buffer[2] = 0x08;
            buffer[3] = bx;
            buffer[4] = by;
        }
        // Only a report the device took counts as sent; a failed one (a
        // release above all) is tried again next tick.
        if (WriteReport(buffer, m_outputLength) != 0) {
            m_lastX = x;
            m_lastY = y;
            sent = true;
        }
    }
    EndTick(sent, 1);
    period.End();
    return 1;
}
