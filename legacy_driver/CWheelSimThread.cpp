/*
 * Drives a wheel's force loop on its own thread. Each tick feeds the velocity filter a zero when
 * input has gone silent, then sums the host-simulated effects. The three device slots go to the
 * three native effects with the highest load. An X force report is sent only when the clamped X
 * changes, and queued reports are drained. Input comes through a completion read started on the
 * first step; stopping finishes it, flushes the queue and writes stop-all.
 */
#include "legacy_driver/CWheelSimThread.hpp"

#include "legacy_driver/CEffect.hpp"
#include "legacy_driver/CElapsedTime.hpp"
#include "legacy_driver/CNativeEffect.hpp"
#include "legacy_driver/CVDevice.hpp"

#include <algorithm>

namespace {

// Ten-tap smoothing of the wheel's position change per input report: about
// 0.1 each (scaled by 65536), so that the velocity is 65536 times the average
// change over the last ten reports.
constexpr int32_t VelocityCoefficients[10] = {6523, 6542, 6557, 6568, 6574,
                                              6574, 6568, 6557, 6542, 6523};
// A wheel that sent no input report for longer than this is taken as still.
constexpr uint32_t SilentMs = 12;

// Load of one effect slot; index -1 marks a slot with no native effect.
struct LoadEntry {
    uint32_t load;
    int32_t index;
};

} // namespace

CWheelSimThread::CWheelSimThread(CVDevice* device) : CSimThread(device) {
    ConfigureVelocityFilters(9, 65536, VelocityCoefficients);
    // Stamps the input time with now, so the silence check counts from construction.
    m_inputTime.Begin();
    m_inputTime.time = Now();
    m_inputTime.End();
}

CWheelSimThread::~CWheelSimThread() {
    Stop();
}

bool CWheelSimThread::Run(bool stop) {
    if (stop) {
        FinishCompletionRead();
        DrainRing(1);
        WriteStopAll();
        return false;
    }
    if (FirstStep())
        StartCompletionRead();
    Tick();
    SleepEx(0, TRUE);
    return true;
}

int CWheelSimThread::Tick() {
    CTimerPeriod period;
    period.Begin();
    const CElapsedTime elapsed{BeginTick()};
    // Once no input has come for more than 12 ms, the filter steps with a zero change each tick,
    // treating the wheel as still.
    if (m_lastTick.time - m_inputTime.time > SilentMs)
        StepXVelocityFilter(0);

    int32_t forces[2] = {0, 0};
    int32_t conditions[2] = {0, 0};
    LoadEntry loads[64];
    for (auto& entry : loads)
        entry = {0, -1};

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
            // Empty and simulated slots keep load 0 and index -1.
            loads[i] = {effect->GetLoad(), static_cast<int32_t>(i)};
        }
    }
    // A stable sort by descending load keeps equal loads in slot order, so ties go to the lower
    // slot; the first three entries win.
    std::stable_sort(std::begin(loads), std::end(loads),
                     [](const LoadEntry& a, const LoadEntry& b) { return a.load > b.load; });
    // The winners are reordered by descending slot index; example: winners at slots 5, 2 and 9 go
    // to device slots 0, 1 and 2 as 9, 5 and 2, while -1 entries fall last.
    std::sort(loads, loads + 3,
              [](const LoadEntry& a, const LoadEntry& b) { return a.index > b.index; });
    for (int32_t d = 0; d < 3; ++d) {
        const int32_t s = loads[d].index;
        // A device slot with no winner keeps its previous owner unchanged.
        if (s < 0)
            continue;
        int32_t& owner = m_nativeOwners[d];
        // A device slot changing hands first detaches the previous owner with slot -1, then
        // updates it once more.
        if (owner >= 0 && owner != s) {
            if (auto* previous = dynamic_cast<CNativeEffect*>(m_device->GetEffect(owner))) {
                previous->SetDeviceSlot(-1);
                previous->Update(&elapsed);
            }
        }
        owner = s;
        if (auto* chosen = dynamic_cast<CNativeEffect*>(m_device->GetEffect(s))) {
            chosen->SetDeviceSlot(d);
            chosen->Update(&elapsed);
        }
    }
    m_device->Unlock();

    ApplyGainStage(forces, 2, conditions, 2);
    const int32_t x = std::clamp(conditions[0] + forces[0], -127, 127);
    const int32_t y = std::clamp(conditions[1] + forces[1], -127, 127);
    bool sent = false;
    // Only X is compared, so a change in Y alone sends nothing.
    if (x != m_lastX) {
        uint8_t* buffer = ClearedReportBuffer();
        const uint8_t bx = ForceByteX(x);
        // A centred X byte sends the short command 0x13 instead of a force report, and Y is not
        // written.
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
    // A drained queued report also counts as sent, which skips the 8 ms idle sleep.
    if (DrainRing(1))
        sent = true;
    if (!sent)
        Sleep(8);
    period.End();
    return 1;
}
