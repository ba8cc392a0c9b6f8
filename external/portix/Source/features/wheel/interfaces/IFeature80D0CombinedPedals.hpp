#pragma once

// Combined pedals (0x80D0): whether the wheel reports throttle and brake as
// one axis.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature80D0CombinedPedals {
public:
    class Event {
    public:
        virtual void onCombinedPedalsChanged(bool /*enabled*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature80D0CombinedPedals() = default;
    // False also when the request failed: the last error tells.
    virtual bool IsCombinedPedalsEnabled() = 0;
    // A failure shows only in the last error.
    virtual void SetCombinedPedals(std::uint8_t setting) = 0;
};

class IFeature80D0CombinedPedals : public IIFeature80D0CombinedPedals,
                                   public Producer<IIFeature80D0CombinedPedals::Event> {
public:
    ~IFeature80D0CombinedPedals() override = default;
};

} // namespace portix
