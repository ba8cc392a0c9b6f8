#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Bluetooth host information (Arbalest 0x0305): how many Bluetooth hosts the
// device is connected to, and each host's address and name by a one-byte
// index, asked of the device every time; host connections as the device
// announces them. Short replies read their missing bytes as 0.
class IIFeature0305BtHostInfo {
public:
    struct ConnectedDeviceNum {
        std::uint8_t count = 0;
    };
    struct ConnectedDeviceAddress {
        // Wire order, reply byte 0 first.
        std::array<std::uint8_t, 6> address{};
    };
    struct ConnectedDeviceName {
        std::uint8_t byte0 = 0;
        // Raw bytes, as many as the reply's length byte says.
        std::string name;
    };

    class BtHostConnectionEvent {
    public:
        virtual void onBtHostConnection(std::uint32_t /*value*/) {}
        virtual ~BtHostConnectionEvent() = default;
    };

    virtual ~IIFeature0305BtHostInfo() = default;
    virtual future<ConnectedDeviceNum> getConnectedDeviceNum() = 0;
    virtual future<ConnectedDeviceAddress> getConnectedDeviceAddress(std::uint8_t index) = 0;
    virtual future<ConnectedDeviceName> getConnectedDeviceName(std::uint8_t index) = 0;
};

class IFeature0305BtHostInfo : public IIFeature0305BtHostInfo,
                               public Producer<IIFeature0305BtHostInfo::BtHostConnectionEvent> {
public:
    ~IFeature0305BtHostInfo() override = default;
};

} // namespace portix
