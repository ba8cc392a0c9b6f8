#pragma once

#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Multi-roller (0x4610): rollers addressed by a 4-bit number, their
// capabilities and reporting mode, and their rotation reports.
class IIFeature4610MultiRoller {
public:
    struct Roller {
        std::uint8_t roller = 0; // as the caller passed it
        std::uint8_t first = 0;
        std::uint8_t second = 0;
        std::uint8_t third = 0; // low nibble of byte 2
        bool flag = false;      // bit 4 of byte 2
    };

    // One bit on the wire.
    enum ReportingMode : std::uint8_t {};

    class RotationEvent {
    public:
        virtual void onRotationEvent(std::uint8_t /*roller*/, std::uint8_t /*byte*/,
                                     std::uint32_t /*value*/) {}
        virtual ~RotationEvent() = default;
    };

    virtual ~IIFeature4610MultiRoller() = default;
    virtual future<unsigned char> getCapabilities() = 0;
    virtual future<Roller> getRollerCapabilities(const std::uint8_t& roller) = 0;
    virtual future<ReportingMode> getMode(const std::uint8_t& roller) = 0;
    virtual future<void> setMode(const std::uint8_t& roller, ReportingMode mode) = 0;
};

class IFeature4610MultiRoller : public IIFeature4610MultiRoller,
                                public Producer<IIFeature4610MultiRoller::RotationEvent> {
public:
    ~IFeature4610MultiRoller() override = default;
};

} // namespace portix
