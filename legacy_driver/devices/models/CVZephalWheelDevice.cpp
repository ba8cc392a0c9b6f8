/*
 * Implements the Zephal wheel's escape commands: RPM LEDs, LED capabilities and rotation range,
 * each queued as a report starting 0xF8. Each wheel keeps its LED level, so an unchanged band is
 * not sent again. The red-line blink timer is shared across the whole process and guarded by its
 * own mutex. Both setters work under the device lock and fail when there is no simulation thread.
 */
#include "legacy_driver/devices/models/CVZephalWheelDevice.hpp"

#include "legacy_driver/devices/DeviceLock.hpp"

#include <mutex>

namespace {

// Mask for bands 1 to 6: each band sets one more low bit than the band before, and bands 5 and 6
// both set all five.
constexpr uint8_t LedMasks[6] = {0x01, 0x03, 0x07, 0x0F, 0x1F, 0x1F};
// Level 7 marks the red-line state, above the six bands.
constexpr uint32_t RedLineLevel = 7;
// Each blink phase lasts longer than this many milliseconds before it toggles.
constexpr uint32_t BlinkMs = 150;

// The red-line blink is shared by every wheel of the process; escapes may
// come from several application threads at once.
struct RedLineBlink {
    std::mutex lock;
    bool started = false;
    uint32_t time = 0;
    bool lit = false;
};

RedLineBlink& Blink() {
    static RedLineBlink blink;
    return blink;
}

} // namespace

void CVZephalWheelDevice::ResetRedLineBlink() {
    RedLineBlink& blink = Blink();
    std::lock_guard guard(blink.lock);
    blink.started = false;
    blink.time = 0;
    blink.lit = false;
}

HRESULT CVZephalWheelDevice::SetRpmLeds(float rpm, float firstLedRpm, float redLineRpm) {
    // The device lock is held for the whole call, and the blink mutex is taken inside it, so the
    // lock order is always device then blink.
    DeviceLock lock(*this);
    if (!m_simThread)
        return E_FAIL;
    // Below the first LED threshold all LEDs go off and the level returns to 0, so the next band
    // is sent again.
    if (firstLedRpm > rpm) {
        QueueReport({0xF8, 0x12, 0x00});
        m_ledLevel = 0;
        return S_OK;
    }
    if (rpm < redLineRpm) {
        const float v = (rpm - firstLedRpm) / (redLineRpm - firstLedRpm) * -6.0f;
        // Out-of-range values (NaN, huge) give no band.
        if (!(v > -7.0f && v <= 0.0f))
            return S_OK;
        // v truncates toward zero. For example, with first LED at 3000 and red line at 6000, rpm
        // 4500 gives v = -3 and n = 4 (mask 0x0F). Rpm 3000 gives n = 1, and rpm just under 6000
        // gives v just above -6 and n = 6.
        const int32_t n = 1 - static_cast<int32_t>(v);
        if (n < 1 || n > 6 || static_cast<uint32_t>(n) == m_ledLevel)
            return S_OK;
        QueueReport({0xF8, 0x12, LedMasks[n - 1]});
        m_ledLevel = static_cast<uint32_t>(n);
        return S_OK;
    }
    // At or above the red line, all five LEDs are lit once on entry, then the shared timer blinks
    // them.
    if (m_ledLevel != RedLineLevel) {
        QueueReport({0xF8, 0x12, 0x1F});
        m_ledLevel = RedLineLevel;
    }
    RedLineBlink& blink = Blink();
    std::lock_guard guard(blink.lock);
    // The tick count is cut to 32 bits, but the unsigned difference below still gives the true gap
    // across a wrap.
    const auto now = static_cast<uint32_t>(GetTickCount64());
    // The first red-line call since process start or ResetRedLineBlink starts the timer in the lit
    // phase, matching the 0x1F just queued.
    if (!blink.started) {
        blink.started = true;
        blink.time = now;
        blink.lit = true;
    }
    // There is at most one toggle per call. For example, with the timer started at 1000, a call at
    // 1150 does nothing, and a call at 1151 queues 00 and restarts the timer at 1151.
    if (now - blink.time > BlinkMs) {
        if (blink.lit) {
            QueueReport({0xF8, 0x12, 0x00});
            blink.lit = false;
        } else {
            QueueReport({0xF8, 0x12, 0x1F});
            blink.lit = true;
        }
        blink.time = now;
    }
    return S_OK;
}

bool CVZephalWheelDevice::GetLedCaps(Norv::Wheel::EscapeCommands::LedCaps* caps) {
    if (caps == nullptr)
        return false;
    caps->led_count = 5;
    caps->led_format = 3;
    return true;
}

bool CVZephalWheelDevice::SetRange(uint32_t degrees) {
    DeviceLock lock(*this);
    if (!m_simThread)
        return false;
    // The range is capped at kWidestRange and sent low byte first; 900 degrees is sent as 0x84,
    // 0x03.
    const uint32_t r = std::min<uint32_t>(degrees, kWidestRange);
    QueueReport({0xF8, 0x81, static_cast<uint8_t>(r & 0xFF), static_cast<uint8_t>(r >> 8)});
    m_range = r;
    return true;
}

// Empty until a SetRange call has succeeded.
std::optional<uint32_t> CVZephalWheelDevice::GetRange() {
    return m_range;
}
