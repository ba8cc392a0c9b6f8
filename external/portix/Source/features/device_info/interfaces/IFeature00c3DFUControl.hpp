#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Firmware-update control, fullest form (0x00C3): the control state with its
// three state bytes, a mode request that may or may not wait for the reply,
// and the device's report that the firmware-update mode timed out.
class IIFeature00c3DFUControl {
public:
    class Events {
    public:
        // Reserved for a mode change announced by the device; not raised.
        virtual void onDfuModeEvent() {}
        virtual void onDfuTimeoutEvent() {}
        virtual ~Events() = default;
    };

    virtual ~IIFeature00c3DFUControl() = default;
};

class IFeature00c3DFUControl : public IIFeature00c3DFUControl,
                               public Producer<IIFeature00c3DFUControl::Events> {
public:
    ~IFeature00c3DFUControl() override = default;
    // Every output may be null; `state` receives exactly state bytes 4 to 6.
    // Failure code 1 for a failed request, 2 for a reply under 7 bytes.
    virtual bool GetDfuControl(bool* enabled, std::uint8_t* state1, std::uint8_t* state2,
                               std::uint8_t* state3, std::vector<Byte>* state) = 0;
    virtual bool SetDfuControl(std::uint8_t p0, std::uint8_t p1, bool waitForReply) = 0;
    // Waits for the reply unless the device's state byte 3 says it will not
    // answer a mode request.
    virtual bool SetDfuControlAuto(std::uint8_t p0, std::uint8_t p1) = 0;
};

} // namespace portix
