#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// High-resolution wheel (0x2121): the wheel's capabilities, its mode record
// (four flags and two values), the ratchet switch and 16 bytes of analytics.
// The fields pass through as the device gives them.
class IIFeature2121HiResWheel {
public:
    class Report {
    public:
        virtual void onGetAnalyticsData(unsigned int /*softwareId*/, std::vector<Byte> /*data*/) {}
        virtual void onWheelMovement(bool, unsigned int, int, int) {}
        virtual ~Report() = default;
    };

    // A mode written by other software: its id, flag 0, flag 1, flag 2,
    // value 0, value 1, flag 3.
    class SettingChange {
    public:
        virtual void onSettingChange(unsigned int /*softwareId*/, bool, bool, bool, unsigned int,
                                     unsigned int, bool) {}
        virtual ~SettingChange() = default;
    };

    class RatchetSwitch {
    public:
        virtual void onRatchetSwitch(bool) {}
        virtual ~RatchetSwitch() = default;
    };

    virtual ~IIFeature2121HiResWheel() = default;
    virtual bool get_wheel_capability(unsigned int* value0, bool* flag0, bool* flag1, bool* flag2,
                                      bool* flag3, bool* flag4, unsigned int* value1,
                                      unsigned int* value2) = 0;
    virtual bool get_wheel_mode(bool* flag0, bool* flag1, unsigned int* value0,
                                unsigned int* value1) = 0;
    virtual bool get_wheel_mode(bool* flag0, bool* flag1, bool* flag2, unsigned int* value0,
                                unsigned int* value1, bool* flag3) = 0;
    virtual bool set_wheel_mode(bool flag0, bool flag1, std::uint8_t value0, std::uint8_t value1,
                                bool* out_flag0, bool* out_flag1, unsigned int* out_value0,
                                unsigned int* out_value1) = 0;
    // Claims the device's configuration first; the device's echo comes back
    // in the outputs.
    virtual bool set_wheel_mode(bool flag0, bool flag1, bool flag2, std::uint8_t value0,
                                std::uint8_t value1, bool flag3, bool* out_flag0, bool* out_flag1,
                                bool* out_flag2, unsigned int* out_value0, unsigned int* out_value1,
                                bool* out_flag3) = 0;
    virtual bool get_ratchet_switch_state(bool* state) = 0;
    virtual bool get_analytics_data(std::vector<Byte>* data) = 0;
    // Writes the all-zero mode without claiming the configuration: the device
    // core gives the device back with it.
    virtual future<void> reset_wheel_mode_async() = 0;
};

class IFeature2121HiResWheel : public IIFeature2121HiResWheel,
                               public Producer<IIFeature2121HiResWheel::Report>,
                               public Producer<IIFeature2121HiResWheel::SettingChange>,
                               public Producer<IIFeature2121HiResWheel::RatchetSwitch> {
public:
    ~IFeature2121HiResWheel() override = default;
};

} // namespace portix
