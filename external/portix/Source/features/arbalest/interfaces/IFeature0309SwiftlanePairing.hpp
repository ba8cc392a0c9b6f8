#pragma once

#include <cstdint>
#include <string>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Low-latency wireless pairing (Arbalest 0x0309): starts and stops pairing
// over the device's low-latency link, reads the link's connection status and
// the serial number of the device connected last, and passes on the device's
// pairing halts and status changes. The state is the device's; the feature
// keeps none.
class IIFeature0309SwiftlanePairing {
public:
    // The device's status numbers; a reply above 2 reads as 2.
    enum class ConnectionStatus : std::uint32_t {
        Status0 = 0,
        Status1 = 1,
        Status2 = 2,
    };

    class Event {
    public:
        virtual void onHaltEvent(std::uint32_t /*value*/) {}
        // The status byte as the device sent it, not folded.
        virtual void onConnectionStatusEvent(std::uint32_t /*value*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature0309SwiftlanePairing() = default;
    virtual future<void> startPairing() = 0;
    virtual future<void> stopPairing() = 0;
    // An empty reply fails with CommandResponseTooShort.
    virtual future<ConnectionStatus> getConnectionStatus() = 0;
    // [length L, L bytes]; a reply without its length byte or shorter than L
    // bytes fails with CommandResponseTooShort.
    virtual future<std::string> getLastConnectedDeviceSerialNum() = 0;
};

class IFeature0309SwiftlanePairing : public IIFeature0309SwiftlanePairing,
                                     public Producer<IIFeature0309SwiftlanePairing::Event> {
public:
    ~IFeature0309SwiftlanePairing() override = default;
};

} // namespace portix
