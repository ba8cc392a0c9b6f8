#pragma once

// Operating range (0x8138): the wheel's rotation range, within bounds the
// wheel reports.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8138OperatingRange {
public:
    class Event {
    public:
        virtual void operatingRangeUpdated(std::uint16_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8138OperatingRange() = default;
    // Each out-pointer may be null; needs an answer of 6 bytes.
    virtual bool getInfo(std::uint16_t* minimum, std::uint16_t* maximum, std::uint16_t* third) = 0;
    // `value` must not be null.
    virtual bool getOperatingRange(std::uint16_t* value) = 0;
    // False without a request, last error Success, outside [minimum, maximum].
    virtual bool setOperatingRange(std::uint16_t value) = 0;
};

class IFeature8138OperatingRange : public IIFeature8138OperatingRange,
                                   public Producer<IIFeature8138OperatingRange::Event> {
public:
    ~IFeature8138OperatingRange() override = default;
};

} // namespace portix
