/*
 * Stops through StopWheel, and after each base update refreshes through UpdateWheel.
 */
#include "legacy_driver/CWheelDamperEffect.hpp"

HRESULT CWheelDamperEffect::Stop() {
    StopWheel();
    return S_OK;
}

uint32_t CWheelDamperEffect::Update(const CElapsedTime* elapsed) {
    CEffect::Update(elapsed);
    UpdateWheel();
    return 1;
}
