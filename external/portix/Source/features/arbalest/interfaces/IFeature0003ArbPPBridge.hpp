#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Accessory bridge (Arbalest 0x0003): up to sixteen accessories, one per slot
// 0 to 15, behind one link whose largest fragment is the MTU. The device
// reports which slots are connected and passes each accessory's messages up
// as events; the host sends to an accessory in fragments of at most the MTU.
// Seeing a connected slot, the feature makes its device an accessory hub.
class IIFeature0003ArbPPBridge {
public:
    struct ConnectionInfo {
        std::uint16_t mtu = 0; // 0 while no accessory is connected
        std::bitset<16> connectedSlots;
        std::uint32_t subdeviceType = 0; // 1: plain
    };
    struct Message {
        std::uint8_t slot = 0;
        std::vector<Byte> payload;
    };

    class ConnectionStateChangedEvent {
    public:
        virtual void onConnectionStateChangedEvent(std::bitset<16> /*connectedSlots*/) {}
        virtual ~ConnectionStateChangedEvent() = default;
    };
    class MessageEvent {
    public:
        virtual void onMessageEvent(Message /*message*/) {}
        virtual ~MessageEvent() = default;
    };

    virtual ~IIFeature0003ArbPPBridge() = default;
    virtual future<ConnectionInfo> GetConnectionInfo() = 0;
    // Fails with ArbppInvalidSize for a payload longer than the MTU (read
    // from the device first when not known yet) or than a fragment's 12-bit
    // length can state, and with ArbppInvalidParam for a slot beyond 15;
    // nothing is sent then.
    virtual future<void> SendFragment(Message fragment) = 0;
    // Makes the device an accessory hub; fails when it cannot be one or no
    // accessory is connected (MTU 0).
    virtual future<void> EnableHub() = 0;
};

class IFeature0003ArbPPBridge
    : public IIFeature0003ArbPPBridge,
      public Producer<IIFeature0003ArbPPBridge::ConnectionStateChangedEvent>,
      public Producer<IIFeature0003ArbPPBridge::MessageEvent> {
public:
    ~IFeature0003ArbPPBridge() override = default;
};

} // namespace portix
