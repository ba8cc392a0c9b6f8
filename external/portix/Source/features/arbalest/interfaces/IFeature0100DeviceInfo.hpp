#pragma once

#include <cstdint>
#include <string>

#include "core/future.hpp"

namespace portix {

// Device information (Arbalest 0x0100): hardware information, the firmware
// version of the device or of one of its firmware entities, the serial number
// and the up-time, and a factory reset. Values pass through uninterpreted.
// Operations the device's feature version lacks fail with
// ArbppInvalidFeature without sending anything.
class IIFeature0100DeviceInfo {
public:
    struct GetHardwareInfoResponse {
        std::uint32_t byte0 = 0;
        std::uint32_t byte1 = 0;
        std::uint32_t bytes2to3 = 0;
        std::uint32_t byte7Bit0 = 0;
        std::uint32_t byte7Bit1 = 0;
        std::uint32_t byte8 = 0;
    };
    struct GetFirmwareVersionResponse {
        std::uint32_t byte0 = 0;
        std::uint32_t byte1 = 0;
        std::uint32_t bytes2to3 = 0;
        // Raw bytes, as many as the record's length byte says.
        std::string text;
        // Bits 7..6 of byte 10 in place: 0x00, 0x40, 0x80 or 0xC0.
        std::uint32_t byte10Bits6to7 = 0;
        bool byte10Bit5 = false;
        std::uint32_t byte10Bits0to4 = 0;
    };
    struct GetSerialNumberResponse {
        std::string serialNumber;
    };
    struct GetUpTimeResponse {
        // In the device's own unit.
        std::uint32_t upTime = 0;
    };

    virtual ~IIFeature0100DeviceInfo() = default;
    virtual future<GetHardwareInfoResponse> getHardwareInfo() = 0;
    // Entities other than 0 need feature version 6.
    virtual future<GetFirmwareVersionResponse> getFirmwareVersion(std::uint8_t entity) = 0;
    virtual future<GetSerialNumberResponse> getSerialNumber() = 0;
    // Feature version 2 or later.
    virtual future<GetUpTimeResponse> getUpTime() = 0;
    // Feature version 4 or later. The length byte carries the low eight bits of
    // the string's length; all of the string is sent.
    virtual future<void> factoryReset(std::string value) = 0;
};

class IFeature0100DeviceInfo : public IIFeature0100DeviceInfo {
public:
    ~IFeature0100DeviceInfo() override = default;
};

} // namespace portix
