#pragma once

#include <array>
#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Tap control (Arbalest 0x0701): earbud tap states by one selector byte, user
// actions by a pair of selector bytes, the tap sensitivity, and the taps the
// device detects. Values travel unchanged; the device gives them their
// meaning. Actions from 8 up exist from feature version 2 on.
class IIFeature0701ROZodaTapControl {
public:
    // The device's numbers, passed on without a range check.
    enum class TapState : std::uint8_t {};
    enum class Action : std::uint8_t {};
    enum class SensitivityLevel : std::uint8_t {};

    // Tap event bytes 0 and 1, in payload order.
    using TapValue = std::array<std::uint8_t, 2>;

    class TapDetected {
    public:
        virtual void onTap(TapValue /*value*/) {}
        virtual ~TapDetected() = default;
    };

    virtual ~IIFeature0701ROZodaTapControl() = default;
    virtual future<void> setTapState(std::uint8_t selector, TapState state) = 0;
    virtual future<TapState> getTapState(std::uint8_t selector) = 0;
    // An action of 8 or more below feature version 2 fails with
    // ArbppInvalidParam without sending anything.
    virtual future<void> setTapUserAction(std::uint8_t selector, std::uint8_t subSelector,
                                          Action action) = 0;
    virtual future<Action> getTapUserAction(std::uint8_t selector, std::uint8_t subSelector) = 0;
    virtual future<void> setTapSensitivity(SensitivityLevel level) = 0;
    virtual future<SensitivityLevel> getTapSensitivity() = 0;
};

class IFeature0701ROZodaTapControl : public IIFeature0701ROZodaTapControl,
                                     public Producer<IIFeature0701ROZodaTapControl::TapDetected> {
public:
    ~IFeature0701ROZodaTapControl() override = default;
};

} // namespace portix
