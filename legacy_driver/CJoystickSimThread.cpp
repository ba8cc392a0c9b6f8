/*
 * Drives a joystick's force loop on its own thread. Each tick updates every host-simulated effect
 * and sums it into force or condition totals. It then gives the single device-played slot to the
 * native effect with the highest load. A combined X/Y force report goes out only when the clamped
 * values change, and queued reports are drained. Stopping ends the event read, flushes the queue
 * and writes a stop-all report.
 */
#include "legacy_driver/CJoystickSimThread.hpp"

#include "legacy_driver/CEffect.hpp"
#include "legacy_driver/CElapsedTime.hpp"
#include "legacy_driver/CNativeEffect.hpp"
#include "legacy_driver/CVDevice.hpp"

#include <algorithm>

CJoystickSimThread::CJoystickSimThread(CVDevice* device) : CSimThread(device) {}

CJoystickSimThread::~CJoystickSimThread() {
    Stop();
}

// The stop pass returns false; every other pass runs one tick and returns true.
bool CJoystickSimThread::Run(bool stop) {
    if (stop) {
        FinishEventRead();
        DrainRing(1);
        WriteStopAll();
        return false;
    }
    // The event read is started only on the first step.
    if (FirstStep())
        StartEventRead();
    Tick();
    // An alertable zero sleep lets queued completion routines run before the read is followed up.
    SleepEx(0, TRUE);
    FollowEventRead();
    return true;
}

// Holds the device lock only while walking the 64 effect slots; gain, clamping and writing happen
// after unlocking.
int CJoystickSimThread::Tick() {
    CTimerPeriod period;
    period.Begin();
    const CElapsedTime elapsed{BeginTick()};
    int32_t forces[2] = {0, 0};
    int32_t conditions[2] = {0, 0};
    uint32_t bestLoad = 0;
    int32_t best = -1;

    m_device->Lock(INFINITE);
    for (uint32_t i = 0; i < 64; ++i) {
        CEffect* effect = m_device->GetEffect(i);
        if (effect == nullptr)
            continue;
        if (effect->IsSimulated()) {
            effect->Update(&elapsed);
            int32_t x = 0;
            int32_t y = 0;
            uint32_t kind = 0;
            if (effect->GetForce(&x, &y, &kind) == S_OK) {
                int32_t* sums = kind != 0 ? forces : conditions;
                sums[0] += x;
                sums[1] += y;
            }
        } else {
            // A native effect wins only with a load strictly above the best so far, so ties go to
            // the lower slot and a zero load never wins.
            const uint32_t load = effect->GetLoad();
            if (load > bestLoad) {
                bestLoad = load;
                best = static_cast<int32_t>(i);
            }
        }
    }
    if (best >= 0) {
        // Before the slot changes hands, the previous owner gets one last update and is then
        // detached with slot -1.
        if (m_nativeOwner >= 0 && m_nativeOwner != best) {
            if (auto* previous = dynamic_cast<CNativeEffect*>(m_device->GetEffect(m_nativeOwner))) {
                previous->Update(&elapsed);
                previous->SetDeviceSlot(-1);
            }
        }
        m_nativeOwner = best;
        // The winner is given slot 0 and updated on every tick, even when it already owned the
        // slot.
        if (auto* chosen = dynamic_cast<CNativeEffect*>(m_device->GetEffect(best))) {
            chosen->SetDeviceSlot(0);
            chosen->Update(&elapsed);
        }
    }
    m_device->Unlock();

    ApplyGainStage(forces, 2, conditions, 2);
    // Example: a condition total of 100 plus a force of 60 clamps to 127.
    const int32_t x = std::clamp(conditions[0] + forces[0], -127, 127);
    const int32_t y = std::clamp(conditions[1] + forces[1], -127, 127);
    bool sent = false;
    // Nothing is sent while both axes equal the last accepted values.
    if (x != m_lastX || y != m_lastY) {
        uint8_t* buffer = ClearedReportBuffer();
        const uint8_t bx = ForceByteX(x);
        const uint8_t by = ForceByteY(y);
        // When both bytes are 0x80, a shorter report with command 0x53 replaces the force report.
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
    // A drained queued report also counts as sent.
    if (DrainRing(1))
        sent = true;
    // An idle tick sleeps 8 ms rather than looping at once.
    if (!sent)
        Sleep(8);
    period.End();
    return 1;
}
