#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

// LED control (0x1300): the device's indicator LEDs by index, their
// description, state and setting. A negative LED index fails with
// Vxp20InvalidArgument before anything is sent.
class IFeature1300LEDControl {
public:
    struct LedInfo {
        std::int32_t value0 = 0; // byte 0
        std::int32_t value1 = 0; // byte 1
        std::int32_t value2 = 0; // byte 2
        std::int32_t value3 = 0; // bytes 3-4, big-endian
        std::int32_t value4 = 0; // byte 5
    };

    virtual ~IFeature1300LEDControl() = default;
    virtual bool GetLedCount(int* count) = 0;
    virtual bool GetLedInfo(int index, LedInfo* info) = 0;
    virtual bool GetControlFlag(bool* flag) = 0;
    virtual bool SetControlFlag(bool flag) = 0;
    virtual bool GetLedState(int index, int* state) = 0;
    // `value` is given only when the device says it has one.
    virtual bool GetLedStateDetails(int index, int* state, int* detail, bool* hasValue,
                                    int* value) = 0;
    // Fire and forget: true once the request is queued; a state change of the
    // same LED still waiting to go out takes these values instead.
    virtual bool SetLedState(int index, int value1, int value2, int value3, int value4,
                             bool fireAndForget) = 0;
    virtual bool GetLedSetting(int index, int* setting) = 0;
    virtual bool SetLedSetting(int index, int setting) = 0;
    virtual future<void> SetLedStateAsync(int index, int value1, int value2, int value3,
                                          int value4) = 0;
};

} // namespace portix
