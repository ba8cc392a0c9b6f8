#include "legacy_driver/simulation/CWheelSimThread.hpp"

#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/simulation/CElapsedTime.hpp"

#include <algorithm>

namespace {

// Ten-tap smoothing of the wheel's position change per input report: about
// 0.1 each (scaled by 65536), so that the velocity is 65536 times the average
// change over the last ten reports.
constexpr int32_t VelocityCoefficients[10] = {6523, 6542, 6557, 6568, 6574,
                                              6574, 6568, 6557, 6542, 6523};
// A wheel that sent no input report for longer than this is taken as still.
constexpr uint32_t SilentMs = 12;

} // namespace

CWheelSimThread::CWheelSimThread(CVDevice* device) : CSimThread(device) {
    ConfigureVelocityFilters(9, 65536, VelocityCoefficients);
    m_inputTime.Begin();
    m_inputTime.time = Now();
    m_inputTime.End();
}

CWheelSimThread::~CWheelSimThread() {
    Stop();
}

bool CWheelSimThread::Run(bool stop) {
    return RunStep(stop, InputReads::Completion);
}

void CWheelSimThread::ChooseStrongest(const SlotLoad (&loads)[CVDevice::kEffectSlots],
                                      SlotLoad (&strongest)[3]) {
    // The three that a stable sort by load, highest first, puts in front:
    // equal loads keep their slot order. One pass, in place: a sort of all
    // 64 would take a scratch buffer from the heap on every tick.
    uint32_t held = 0;
    for (const SlotLoad& entry : loads) {
        uint32_t at = held;
        while (at > 0 && entry.load > strongest[at - 1].load)
            --at;
        if (at >= 3)
            continue;
        for (uint32_t k = std::min<uint32_t>(held, 2); k > at; --k)
            strongest[k] = strongest[k - 1];
        strongest[at] = entry;
        held = std::min<uint32_t>(held + 1, 3);
    }
    std::sort(strongest, strongest + 3,
              [](const SlotLoad& a, const SlotLoad& b) { return a.index > b.index; });
}

int CWheelSimThread::Tick() {
    CTimerPeriod period;
    period.Begin();
    const CElapsedTime elapsed{BeginTick()};
    if (m_lastTick.time - m_inputTime.time > SilentMs)
        StepXVelocityFilter(0);

    EffectWalk walk;
    {
        DeviceLock lock(*m_device);
        WalkEffects(elapsed, false, walk);
        SlotLoad strongest[3];
        ChooseStrongest(walk.natives, strongest);
        for (int32_t d = 0; d < 3; ++d) {
            if (strongest[d].index >= 0)
                HandOverDeviceSlot(m_nativeOwners[d], strongest[d].index, d, elapsed, false);
        }
    }

    int32_t x = 0;
    int32_t y = 0;
    TotalForce(walk, x, y);
    bool sent = false;
    if (x != m_lastX) {
        uint8_t* buffer = ClearedReportBuffer();
        const uint8_t bx = ForceByteX(x);
        if (bx == 0x80) {
            buffer[1] = 0x13;
        } else {
            buffer[1] = 0x11;
            buffer[2] = 0x08;
            buffer[3] = bx;
            buffer[4] = ForceByteY(y);
        }
        // A release the wheel did not take is sent again next tick rather
        // than leaving the wheel pulling.
        if (WriteReport(buffer, m_outputLength) != 0) {
            m_lastX = x;
            sent = true;
        }
    }
    EndTick(sent, 1);
    period.End();
    return 1;
}
