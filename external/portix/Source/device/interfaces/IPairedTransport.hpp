#pragma once

#include "core/future.hpp"
#include "device/interfaces/PairingRecords.hpp"

namespace portix {

// What a transport behind a wireless receiver offers the device core besides
// its reports: the pairing records the receiver keeps for it, and the
// receiver's SP bit, which the device holds while it is configured.
class IPairedTransport {
public:
    virtual ~IPairedTransport() = default;

    virtual future<PairingInfo> pairing_info_async() = 0;
    virtual future<BleArcPairing::Info> ble_arc_pairing_info_async() = 0;
    virtual future<void> set_receiver_sp_bit_async() = 0;
    virtual future<void> shut_down_receiver_async() = 0;
};

} // namespace portix
