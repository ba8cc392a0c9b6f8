/*
 * Flight-controller joystick device. Its factory makes the record-based spring and damper without
 * an owner. SendConfig writes centring settings straight into the sim thread's current report,
 * editing two blocks at offsets 3/4 and 33/34 under the device lock. The config needs the thread
 * to be a CIslindSimThread.
 */
#include "legacy_driver/CVIslindJoystickDevice.hpp"

#include "legacy_driver/CIslindSimThread.hpp"
#include "legacy_driver/CIslindStyleDamperEffect.hpp"
#include "legacy_driver/CIslindStyleSpringEffect.hpp"
#include "legacy_driver/MulDiv.hpp"

#include <new>

CVForceDevice::NewEffect CVIslindJoystickDevice::MakeEffect(uint32_t type) {
    if (type == 7) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CIslindStyleSpringEffect());
        made.gainSource = m_properties ? m_properties->SpringGainAddress() : nullptr;
        return made;
    }
    if (type >= 8 && type <= 10) {
        NewEffect made;
        made.effect.reset(new (std::nothrow) CIslindStyleDamperEffect());
        made.gainSource = m_properties ? m_properties->DamperGainAddress() : nullptr;
        return made;
    }
    return CVForceDevice::MakeEffect(type);
}

HRESULT CVIslindJoystickDevice::SendConfig(uint32_t centringStrength,
                                           uint32_t /*centringEnabled*/) {
    auto* thread = dynamic_cast<CIslindSimThread*>(m_simThread.get());
    // Without a flight-controller thread there is no report to edit.
    if (thread == nullptr)
        return E_HANDLE;
    // Without properties nothing is written, yet the call succeeds.
    if (!m_properties)
        return S_OK;
    const bool on = (m_state & DIGFFS_ACTUATORSON) != 0;
    const bool off = (m_state & DIGFFS_ACTUATORSOFF) != 0;
    const bool centring = m_properties->GetCentringEnabled() != 0;
    // The report is the thread's current one: change it under the device
    // mutex, which the tick also holds while it reads it.
    Lock(INFINITE);
    uint8_t* report = thread->CurrentReport();
    // With actuators flagged on or off and centring enabled, each block gets the scaled strength
    // followed by 0x7F and 0x46.
    if ((on || off) && centring) {
        // The strength is capped at 0x7FFFFFFF so the cast stays non-negative; example: 15000
        // gives 50 and 3000 gives 10.
        const auto v = static_cast<uint8_t>(Kestle::MulDiv(
            static_cast<int32_t>(std::min<uint32_t>(centringStrength, 0x7FFFFFFF)), 50, 15000));
        for (size_t base : {size_t{4}, size_t{34}}) {
            report[base] = v;
            report[base + 1] = 0x7F;
            report[base + 2] = 0x46;
        }
    } else if (on && !centring) {
        for (size_t base : {size_t{3}, size_t{33}})
            for (size_t i = 0; i < 4; ++i)
                report[base + i] = 0;
    }
    Unlock();
    return S_OK;
}
