#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Crown (0x4600): a rotary crown's capabilities, its five-byte mode record,
// crown activity and mode writes made by other programs.
class IIFeature4600Crown {
public:
    struct CrownCapabilities {
        bool flag0 = false;
        bool flag1 = false;
        bool flag2 = false;
        bool flag3 = false;
        bool flag4 = false;
        bool flag5 = false;
        bool flag8 = false; // byte 1, bit 0
        bool flag9 = false;
        bool flag10 = false;
        bool flag11 = false;
        std::uint32_t value1 = 0;
        std::uint32_t value2 = 0;
    };

    // On the wire one byte per field; of the wide fields only the low byte.
    struct CrownMode {
        std::uint8_t field1 = 0;
        std::uint8_t field2 = 0;
        std::uint32_t field3 = 0;
        std::uint32_t field4 = 0;
        std::uint32_t field5 = 0;
    };

    struct CrownEventData {
        std::uint8_t byte0 = 0;
        std::int32_t delta1 = 0; // signed byte 1
        std::int32_t delta2 = 0; // signed byte 2
        std::uint8_t byte3 = 0;
        std::uint8_t byte4 = 0;
        std::uint8_t byte5 = 0;
        std::uint8_t byte6 = 0;
        std::uint16_t word14 = 0; // bytes 14-15
    };

    class CrownEvent {
    public:
        virtual void onCrownEvent(CrownEventData /*data*/) {}
        virtual void onModeChanged(unsigned int /*softwareId*/, CrownMode /*mode*/) {}
        virtual ~CrownEvent() = default;
    };

    virtual ~IIFeature4600Crown() = default;
    // Short replies count as zero-filled; only a failed request fails.
    virtual bool GetCapabilities(CrownCapabilities& capabilities) = 0;
    virtual bool GetMode(CrownMode& mode) = 0;
    // `mode` receives the device's answer.
    virtual bool SetMode(CrownMode& mode) = 0;
};

class IFeature4600Crown : public IIFeature4600Crown,
                          public Producer<IIFeature4600Crown::CrownEvent> {
public:
    ~IFeature4600Crown() override = default;
};

} // namespace portix
