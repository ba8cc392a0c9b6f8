#pragma once

// Fluxforce (0x8139): the two gains of the wheel's high-definition force
// stage.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8139Fluxforce {
public:
    class Event {
    public:
        virtual void onGainKFUpdated(std::uint16_t /*value*/) {}
        virtual void onGainFXUpdated(std::uint16_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8139Fluxforce() = default;
    // The out-pointers must not be null.
    virtual bool getGainKF(std::uint16_t* value) = 0;
    virtual bool setGainKF(std::uint16_t value) = 0;
    virtual bool getGainFX(std::uint16_t* value) = 0;
    virtual bool setGainFX(std::uint16_t value) = 0;
};

class IFeature8139Fluxforce : public IIFeature8139Fluxforce,
                              public Producer<IIFeature8139Fluxforce::Event> {
public:
    ~IFeature8139Fluxforce() override = default;
};

} // namespace portix
