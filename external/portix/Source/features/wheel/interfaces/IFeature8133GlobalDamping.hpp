#pragma once

// Global damping (0x8133): damping the wheel adds to every movement.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8133GlobalDamping {
public:
    class Event {
    public:
        virtual void OnGlobalDampingUpdated(std::uint16_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8133GlobalDamping() = default;
    // `value` must not be null.
    virtual bool getGlobalDamping(std::uint16_t* value) = 0;
    virtual bool setGlobalDamping(std::uint16_t value) = 0;
};

class IFeature8133GlobalDamping : public IIFeature8133GlobalDamping,
                                  public Producer<IIFeature8133GlobalDamping::Event> {
public:
    ~IFeature8133GlobalDamping() override = default;
};

} // namespace portix
