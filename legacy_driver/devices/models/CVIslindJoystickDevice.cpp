/*
 * Writes the Islind joystick's centring into the report that its simulation thread keeps current,
 * instead of sending a report itself. It needs an Islind thread and a known centring state, and it
 * edits the report under the device lock.
 */
#include "legacy_driver/devices/models/CVIslindJoystickDevice.hpp"

#include "legacy_driver/devices/DeviceLock.hpp"
#include "legacy_driver/math/MulDiv.hpp"
#include "legacy_driver/simulation/CIslindSimThread.hpp"

HRESULT CVIslindJoystickDevice::SendConfig(uint32_t centringStrength,
                                           uint32_t /*centringEnabled*/) {
    auto* thread = dynamic_cast<CIslindSimThread*>(m_simThread.get());
    // E_HANDLE when there is no thread or the thread is not an Islind one.
    if (thread == nullptr)
        return E_HANDLE;
    const std::optional<CentringState> state = CurrentCentring();
    // Without a centring state there is nothing to write, and the call still succeeds.
    if (!state)
        return S_OK;
    const auto [on, off, centring] = *state;
    // The report is the thread's current one: change it under the device
    // mutex, which the tick also holds while it reads it.
    DeviceLock lock(*this);
    uint8_t* report = thread->CurrentReport();
    // With centring wanted and either flag set, the strength byte, 0x7F and 0x46 go at offsets 4
    // and 34. With on but no centring, four bytes from offsets 3 and 33 are zeroed. Otherwise the
    // report is left as it is.
    if ((on || off) && centring) {
        // The strength is clamped to fit int32_t and then scaled to 0..50 of kStrengthLimit; a
        // strength equal to kStrengthLimit gives 50.
        const auto v = static_cast<uint8_t>(
            Kestle::MulDiv(static_cast<int32_t>(std::min<uint32_t>(centringStrength, 0x7FFFFFFF)),
                           50, CDeviceProperties::kStrengthLimit));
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
    return S_OK;
}
