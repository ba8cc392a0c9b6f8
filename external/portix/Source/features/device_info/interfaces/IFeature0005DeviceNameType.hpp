#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Device name and type (0x0005): the device's built-in name, read in chunks at
// increasing byte offsets, and its device type byte. Nothing here changes.
class IFeature0005DeviceNameType {
public:
    virtual ~IFeature0005DeviceNameType() = default;
    virtual bool GetDeviceNameLength(int* length) = 0;
    // The name up to its length or its first zero byte; NameTruncated when the
    // device hands out an empty chunk before the length is reached.
    virtual bool GetDeviceName(std::string* name) = 0;
    // The whole reply: name bytes from `offset` on.
    virtual bool GetDeviceNameChunk(std::uint8_t offset, std::vector<Byte>* chunk) = 0;
    virtual bool GetDeviceType(int* type) = 0;
    virtual bool GetDeviceTypeByte(std::uint8_t* type) = 0;
};

} // namespace portix
