#pragma once

#include <cstdint>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Sub-devices (0x0009): the accessories a device carries. Once enabled, the
// feature keeps the device's accessory bus in step with the sub-device
// reports, registering each accessory as "Accessory #" and its number.
class IIFeature0009Subdevices {
public:
    // Bits 4 to 7 of a sub-device's flags byte; bits 0 to 3 are not read.
    struct SubdeviceFlags {
        bool flag4 = false;
        bool flag5 = false;
        bool flag6 = false;
        bool present = false;
    };
    // Bits 6 and 7 of byte 1 of the global information.
    struct SubdevicesInfoFlags {
        bool flag6 = false;
        bool flag7 = false;
    };

    class Event {
    public:
        virtual void SubDeviceChanged(int /*subdevice*/, SubdeviceFlags /*flags*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature0009Subdevices() = default;
    // Makes the device an accessory bus and asks it to report its
    // sub-devices; fails with the device's last error when it cannot be one.
    virtual future<void> EnableSubdevices() = 0;
    virtual void DisableSubdevices() = 0;
    // False when the request failed, or (no last error set) when the reply
    // has fewer than 2 bytes. Each output may be null.
    virtual bool GetSubdevicesInfo(std::uint8_t* info, SubdevicesInfoFlags* flags) = 0;
    virtual bool GetSubdeviceInfo(std::uint8_t subdevice, SubdeviceFlags* flags,
                                  std::uint8_t* info) = 0;
    // The device answers at once and then reports every sub-device.
    virtual bool EnumerateSubdevicesSync() = 0;
    virtual future<void> EnumerateSubdevices() = 0;
};

class IFeature0009Subdevices : public IIFeature0009Subdevices,
                               public Producer<IIFeature0009Subdevices::Event> {
public:
    ~IFeature0009Subdevices() override = default;
};

} // namespace portix
