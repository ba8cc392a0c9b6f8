#pragma once
#include "legacy_driver/effects/CEffect.hpp"

#include <cstdint>

// Routing of the joystick's native conditions, springs and dampers alike: one
// report per axis (index 0 X, 1 Y). Mirror: a condition on a negative
// cartesian direction is mirrored (springs) or not (dampers).
template <class Base, bool Mirror>
class CJoystickConditionEffect : public Base {
public:
    HRESULT Stop() override {
        this->StopJoystick();
        return S_OK;
    }
    uint32_t Update(const CElapsedTime* elapsed) override {
        this->CEffect::Update(elapsed);
        this->UpdateJoystick(Mirror);
        return 1;
    }

protected:
    uint32_t ReportIndex(uint32_t index) const override { return index & 1; }
    uint8_t Command(uint32_t index, bool stop) const override {
        return static_cast<uint8_t>((index & 1) == 0 ? (stop ? 0x23 : 0x21) : (stop ? 0x83 : 0x81));
    }
};
