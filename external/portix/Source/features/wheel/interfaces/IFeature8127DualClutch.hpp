#pragma once

// Dual clutch (0x8127): the settings of the wheel's two-paddle clutch and the
// wheel's report of their changes.

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8127DualClutch {
public:
    // The wheel's state byte, kept as the wheel sends it.
    enum DualClutchState : std::int32_t {};

    class Report {
    public:
        virtual void OnSettingsChanged(bool /*flagA*/, int /*valueA*/, int /*valueB*/,
                                       bool /*flagB*/, DualClutchState /*state*/, bool /*flagC*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8127DualClutch() = default;
    // Every out-pointer may be null. The getters read missing answer bytes as 0.
    virtual bool getInfo(std::int32_t* info) = 0;
    virtual bool getValue(std::uint8_t index, std::uint32_t* value) = 0;
    virtual bool getSettings(bool* flagA, int* valueA, int* valueB, bool* flagB) = 0;
    virtual bool setSettings(bool flagA, int valueA, int valueB, bool flagB) = 0;
};

class IFeature8127DualClutch : public IIFeature8127DualClutch,
                               public Producer<IIFeature8127DualClutch::Report> {
public:
    ~IFeature8127DualClutch() override = default;
};

} // namespace portix
