/*
 * Turns the summed effect output into two motor values each tick. Every effect is updated under
 * the device mutex, and forces and conditions are added per axis and passed through the gain
 * stage. The totals are clamped to ±127 and scaled to 0..254. A report is built by the subclass
 * only when a value changed or on every 16th tick, so pads whose builders return false receive
 * nothing.
 */
#include "legacy_driver/simulation/CRumbleSimThread.hpp"

#include "legacy_driver/devices/CDeviceProperties.hpp"
#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/effects/CEffect.hpp"
#include "legacy_driver/simulation/CElapsedTime.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Even an unchanged value is sent again every this many ticks.
constexpr int32_t RefreshTicks = 16;

} // namespace

CRumbleSimThread::CRumbleSimThread(CVDevice* device) : CSimThread(device) {}

CRumbleSimThread::~CRumbleSimThread() {
    Stop();
}

bool CRumbleSimThread::Run(bool stop) {
    return RunStep(stop, InputReads::Event);
}

void CRumbleSimThread::WriteFinalReports() {
    // The pads take no queued reports: only the motors' stop.
    uint8_t* buffer = ClearedReportBuffer();
    if (BuildStopReport(buffer))
        WriteReport(buffer, m_outputLength);
}

int CRumbleSimThread::Tick() {
    CTimerPeriod period;
    period.Begin();
    const CElapsedTime elapsed{BeginTick()};

    bool refresh = false;
    EffectWalk walk;
    {
        DeviceLock lock(*m_device);
        // The countdown starts at 16: the first 15 ticks send only changes, and the 16th resends
        // even an unchanged value.
        if (--m_refreshCountdown <= 0) {
            refresh = true;
            m_refreshCountdown = RefreshTicks;
        }
        WalkEffects(elapsed, false, walk);
    }

    // The motors take forces and conditions alike: the gain stage treats the
    // whole sum as force.
    int32_t sums[2] = {walk.forces[0] + walk.conditions[0], walk.forces[1] + walk.conditions[1]};

    ApplyGainStage(sums, 2, nullptr, 0);
    const int32_t x = std::clamp(sums[0], -127, 127);
    const int32_t y = std::clamp(sums[1], -127, 127);
    if (x != m_lastX || y != m_lastY || refresh) {
        // Only the magnitude is used: forces of -127 and 127 both give 254.
        uint8_t a = static_cast<uint8_t>((std::abs(x) * 2) & 0xFF);
        uint8_t b = static_cast<uint8_t>((std::abs(y) * 2) & 0xFF);
        CDeviceProperties* properties = m_device->GetProperties();
        // Mix mode folds both motors into one. The magnitude sqrt(a² + b²), capped at 255, goes to
        // motor a when below the threshold (scaled to 0..256) and to b otherwise. For example, a =
        // 60 and b = 80 give 100.
        if (properties != nullptr && properties->GetRumbleMixMode() != 0) {
            const double m =
                std::min(std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b), 255.0);
            const uint32_t t =
                (properties->GetRumbleMixThreshold() * 256u) / CDeviceProperties::kFullScale;
            if (m < t) {
                a = static_cast<uint8_t>(m);
                b = 0;
            } else {
                a = 0;
                b = static_cast<uint8_t>(m);
            }
        }
        uint8_t low = 0;
        uint8_t high = 255;
        m_device->GetOutputRange(low, high);
        a = std::min(std::max(a, low), high);
        b = std::min(std::max(b, low), high);
        uint8_t* buffer = ClearedReportBuffer();
        // Zero on both motors builds the stop report rather than a motor report of zeros.
        const bool built =
            a == 0 && b == 0 ? BuildStopReport(buffer) : BuildRumbleReport(buffer, a, b);
        // Only a value the pad took is remembered: a failed stop is tried
        // again next tick.
        if (built && WriteReport(buffer, m_outputLength) != 0) {
            m_lastX = x;
            m_lastY = y;
        }
    }
    // Idle pacing: while no effect is playing, each tick sleeps 8 ms.
    if (!walk.playing)
        Sleep(8);
    period.End();
    return 1;
}

// The base builders fill nothing and return false, so Tick and WriteFinalReports write no report.
bool CRumbleSimThread::BuildStopReport(uint8_t* /*buffer*/) {
    return false;
}

bool CRumbleSimThread::BuildEnableReport(uint8_t* /*buffer*/) {
    return false;
}

bool CRumbleSimThread::BuildRumbleReport(uint8_t* /*buffer*/, uint8_t /*a*/, uint8_t /*b*/) {
    return false;
}
