#pragma once

#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Ratchet wheel (0x2130): a one-byte wheel mode, wheel movement and the
// modes other software writes.
class IIFeature2130RatchetWheel {
public:
    class Report {
    public:
        virtual void onWheelMovement(int, int) {}
        virtual void onModeChanged(unsigned int /*softwareId*/, std::uint16_t /*mode*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature2130RatchetWheel() = default;
    virtual bool get_wheel_mode(std::uint16_t* mode) = 0;
    // Claims the device's configuration first; only the low byte is sent.
    virtual bool set_wheel_mode(std::uint16_t mode) = 0;
    // Writes mode 0 without claiming the configuration: the device core gives
    // the device back with it.
    virtual future<void> reset_wheel_mode_async() = 0;
};

class IFeature2130RatchetWheel : public IIFeature2130RatchetWheel,
                                 public Producer<IIFeature2130RatchetWheel::Report> {
public:
    ~IFeature2130RatchetWheel() override = default;
};

} // namespace portix
