#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Keyboard backlight (0x1981): one backlight level.
class IIFeature1981KeyboardBacklight {
public:
    class Report {
    public:
        virtual void onBacklightChangeEvent(std::int16_t, std::int16_t, std::int16_t) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature1981KeyboardBacklight() = default;
    // `level` (may be null): the reply byte, zero-extended.
    virtual bool GetBacklight(std::int16_t* level) = 0;
    virtual bool SetBacklight(std::int16_t level) = 0;
};

class IFeature1981KeyboardBacklight : public IIFeature1981KeyboardBacklight,
                                      public Producer<IIFeature1981KeyboardBacklight::Report> {
public:
    ~IFeature1981KeyboardBacklight() override = default;
};

} // namespace portix
