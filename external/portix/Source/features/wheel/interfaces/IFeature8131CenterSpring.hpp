#pragma once

// Centre spring (0x8131): the strength of the wheel's own centring spring.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8131CenterSpring {
public:
    class Event {
    public:
        // The wheel reports a new value (also one set from its own controls).
        virtual void onCenterSpringUpdated(std::uint16_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8131CenterSpring() = default;
    // `value` may be null.
    virtual bool getCenterSpring(std::uint16_t* value) = 0;
    virtual bool setCenterSpring(std::uint16_t value) = 0;
};

class IFeature8131CenterSpring : public IIFeature8131CenterSpring,
                                 public Producer<IIFeature8131CenterSpring::Event> {
public:
    ~IFeature8131CenterSpring() override = default;
};

} // namespace portix
