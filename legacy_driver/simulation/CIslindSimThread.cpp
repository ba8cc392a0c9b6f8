#include "legacy_driver/simulation/CIslindSimThread.hpp"

#include "legacy_driver/devices/CVDevice.hpp"
#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/effects/CEffect.hpp"
#include "legacy_driver/effects/conditions/CIslindStyleNativeEffect.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/simulation/CElapsedTime.hpp"

#include <cstring>

namespace {

struct LoadEntry {
    uint32_t load;
    int32_t index;
};

// Offsets in the flight-controller report (byte 0 is the report id).
constexpr size_t XForce = 1;
constexpr size_t XSprings[2] = {7, 15};
constexpr size_t XDampers[2] = {23, 27};
constexpr size_t YForce = 31;
constexpr size_t YSprings[2] = {37, 45};
constexpr size_t YDampers[2] = {53, 57};

void Insert(LoadEntry (&list)[2], uint32_t load, int32_t index) {
    if (load > list[0].load) {
        list[1] = list[0];
        list[0] = {load, index};
    } else if (load > list[1].load) {
        list[1] = {load, index};
    }
}

} // namespace

CIslindSimThread::CIslindSimThread(CVDevice* device) : CSimThread(device) {
    // Differs from the zero last report, so that the first tick writes.
    m_current[XForce] = 1;
}

CIslindSimThread::~CIslindSimThread() {
    Stop();
}

bool CIslindSimThread::Run(bool stop) {
    return RunStep(stop, InputReads::Event);
}

void CIslindSimThread::WriteFinalReports() {
    // Ring entries fill the whole report here, byte 0 included; an empty
    // report last clears the forces and the condition records.
    DrainRing(0);
    WriteReport(ClearedReportBuffer(), m_outputLength);
}

int CIslindSimThread::Tick() {
    CTimerPeriod period;
    period.Begin();
    const CElapsedTime elapsed{BeginTick()};
    EffectWalk walk;
    LoadEntry springs[2] = {{0, -1}, {0, -1}};
    LoadEntry dampers[2] = {{0, -1}, {0, -1}};

    {
        DeviceLock lock(*m_device);
        // The native records are rebuilt by their Update, so natives are updated too.
        WalkEffects(elapsed, true, walk);
        for (const SlotLoad& slot : walk.natives) {
            if (slot.index < 0)
                continue;
            if (auto* native =
                    dynamic_cast<CIslindStyleNativeEffect*>(m_device->GetEffect(slot.index)))
                Insert(native->IsDamper() ? dampers : springs, slot.load, slot.index);
        }
        for (size_t j = 0; j < 2; ++j) {
            auto* spring =
                springs[j].index >= 0
                    ? dynamic_cast<CIslindStyleNativeEffect*>(m_device->GetEffect(springs[j].index))
                    : nullptr;
            auto* damper =
                dampers[j].index >= 0
                    ? dynamic_cast<CIslindStyleNativeEffect*>(m_device->GetEffect(dampers[j].index))
                    : nullptr;
            uint8_t zero[CIslindStyleNativeEffect::MaxRecordSize] = {};
            std::memcpy(&m_current[XSprings[j]], spring ? spring->Record(0) : zero, 8);
            std::memcpy(&m_current[YSprings[j]], spring ? spring->Record(1) : zero, 8);
            std::memcpy(&m_current[XDampers[j]], damper ? damper->Record(0) : zero, 4);
            std::memcpy(&m_current[YDampers[j]], damper ? damper->Record(1) : zero, 4);
        }
    }

    int32_t x = 0;
    int32_t y = 0;
    TotalForce(walk, x, y);

    // The centring records of SendConfig are written into the same report
    // under the device mutex: fill the forces and take the copy to send under
    // it too.
    bool changed = false;
    uint8_t* buffer = ClearedReportBuffer();
    {
        DeviceLock lock(*m_device);
        CIslindStyleNativeEffect::PutInt16(&m_current[XForce], -Kestle::MulDiv(x, 32767, 127));
        CIslindStyleNativeEffect::PutInt16(&m_current[YForce], Kestle::MulDiv(y, 32767, 127));
        if (m_current != m_lastSent) {
            changed = true;
            std::memcpy(buffer, m_current.data(), ReportSize);
        }
    }

    bool sent = false;
    if (changed && WriteReport(buffer, m_outputLength) != 0) {
        std::memcpy(m_lastSent.data(), buffer, ReportSize);
        // Byte 0 became the report id while it was written.
        m_lastSent[0] = m_current[0];
        sent = true;
    }
    EndTick(sent, 0);
    period.End();
    return 1;
}
