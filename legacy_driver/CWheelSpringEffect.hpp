#pragma once
#include "legacy_driver/CSpringEffect.hpp"

// Wheel spring: the X axis only, in one of the wheel's three condition
// slots; one report whatever the slot.
class CWheelSpringEffect : public CSpringEffect {
public:
    HRESULT Stop() override;
    uint32_t Update(const CElapsedTime* elapsed) override;

protected:
    uint32_t ReportIndex(uint32_t /*index*/) const override { return 0; }
    uint8_t Command(uint32_t index, bool stop) const override {
        static constexpr uint8_t commands[3] = {0x21, 0x41, 0x81};
        return static_cast<uint8_t>(commands[index % 3] | (stop ? 0x02 : 0x00));
    }
};
