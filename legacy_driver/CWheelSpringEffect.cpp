/*
 * Stop halts the wheel; Update runs the base effect step, then refreshes the wheel.
 */
#include "legacy_driver/CWheelSpringEffect.hpp"

HRESULT CWheelSpringEffect::Stop() {
    StopWheel();
    return S_OK;
}

uint32_t CWheelSpringEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    UpdateWheel();
    return 1;
}
