#pragma once
#include "legacy_driver/effects/CEffect.hpp"

#include <cstdint>

// Routing of the wheel's native conditions, springs and dampers alike: the X
// axis only, in one of the wheel's three condition slots; one report whatever
// the slot.
template <class Base>
class CWheelConditionEffect : public Base {
public:
    HRESULT Stop() override {
        this->StopWheel();
        return S_OK;
    }
    uint32_t Update(const CElapsedTime* elapsed) override {
        this->CEffect::Update(elapsed);
        this->UpdateWheel();
        return 1;
    }

protected:
    uint32_t ReportIndex(uint32_t /*index*/) const override { return 0; }
    uint8_t Command(uint32_t index, bool stop) const override {
        static constexpr uint8_t commands[3] = {0x21, 0x41, 0x81};
        return static_cast<uint8_t>(commands[index % 3] | (stop ? 0x02 : 0x00));
    }
};
