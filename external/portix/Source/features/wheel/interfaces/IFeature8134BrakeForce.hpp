#pragma once

// Brake force (0x8134): the pedal load at which the brake reads fully pressed.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8134BrakeForce {
public:
    class Event {
    public:
        virtual void OnMaxLoadPointChanged(std::uint16_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8134BrakeForce() = default;
    // Each out-pointer may be null.
    virtual bool getInfo(std::uint8_t* info) = 0;
    virtual bool getMaxLoadPoint(std::uint16_t* value) = 0;
    virtual bool setMaxLoadPoint(std::uint16_t value) = 0;
};

class IFeature8134BrakeForce : public IIFeature8134BrakeForce,
                               public Producer<IIFeature8134BrakeForce::Event> {
public:
    ~IFeature8134BrakeForce() override = default;
};

} // namespace portix
