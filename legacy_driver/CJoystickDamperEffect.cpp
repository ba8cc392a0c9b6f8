/*
 * Stops through StopJoystick, and after each base update refreshes through UpdateJoystick(false).
 */
#include "legacy_driver/CJoystickDamperEffect.hpp"

HRESULT CJoystickDamperEffect::Stop() {
    StopJoystick();
    return S_OK;
}

uint32_t CJoystickDamperEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    UpdateJoystick(false);
    return 1;
}
