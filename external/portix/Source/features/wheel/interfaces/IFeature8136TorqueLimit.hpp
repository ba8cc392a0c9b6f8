#pragma once

// Torque limit (0x8136): the ceiling of the force the wheel's motor produces.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8136TorqueLimit {
public:
    class Event {
    public:
        virtual void onTorqueLimitUpdated(std::uint16_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8136TorqueLimit() = default;
    // Each out-pointer may be null.
    virtual bool getInfo(std::uint8_t* info) = 0;
    virtual bool getTorqueLimit(std::uint16_t* value) = 0;
    virtual bool setTorqueLimit(std::uint16_t value) = 0;
};

class IFeature8136TorqueLimit : public IIFeature8136TorqueLimit,
                                public Producer<IIFeature8136TorqueLimit::Event> {
public:
    ~IFeature8136TorqueLimit() override = default;
};

} // namespace portix
