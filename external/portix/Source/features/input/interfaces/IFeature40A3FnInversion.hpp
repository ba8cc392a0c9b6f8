#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Fn inversion (0x40A3): the Fn-inversion setting, and Fn-lock changes as
// events.
class IIFeature40A3FnInversion {
public:
    class Report {
    public:
        virtual void onFLockChange(std::int16_t, bool, bool, std::int32_t) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature40A3FnInversion() = default;
    // s goes out as the parameter and comes back as reply byte 0; z is optional.
    virtual bool GetFnInversion(std::uint8_t& s, bool& x, bool& y, std::int32_t* z) = 0;
    virtual bool SetFnInversion(std::uint8_t first, std::uint8_t second) = 0;
};

class IFeature40A3FnInversion : public IIFeature40A3FnInversion,
                                public Producer<IIFeature40A3FnInversion::Report> {
public:
    ~IFeature40A3FnInversion() override = default;
};

} // namespace portix
