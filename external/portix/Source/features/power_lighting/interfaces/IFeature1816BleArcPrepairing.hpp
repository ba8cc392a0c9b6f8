#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

// A pre-pairing record: its leading byte and the bytes behind it.
struct PrepairingData {
    std::uint8_t id = 0;
    std::vector<Byte> data;

    friend bool operator==(const PrepairingData&, const PrepairingData&) = default;
};

// BLE Arc pre-pairing (0x1816): blocks and records written into the device and
// one record read back. The bytes are the device's; they are passed unchanged.
class IFeature1816BleArcPrepairing {
public:
    virtual ~IFeature1816BleArcPrepairing() = default;
    virtual future<void> SendPrepairingCommand(Byte a, Byte b) = 0;
    virtual future<void> WritePrepairingBlock1(std::vector<Byte> block) = 0;
    virtual future<void> WritePrepairingBlock2(std::vector<Byte> block) = 0;
    virtual future<void> WritePrepairingBlock3(std::vector<Byte> block) = 0;
    virtual future<void> WritePrepairingBlock4(std::vector<Byte> block) = 0;
    virtual future<void> WritePrepairingBlock5(std::vector<Byte> block) = 0;
    virtual future<void> SetPrepairingData(PrepairingData record) = 0;
    virtual future<PrepairingData> GetPrepairingData(Byte id) = 0;
};

} // namespace portix
