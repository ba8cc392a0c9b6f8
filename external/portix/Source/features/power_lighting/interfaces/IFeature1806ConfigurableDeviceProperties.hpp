#pragma once

#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Configurable device properties (0x1806): a limited setting, a data block
// written 15 bytes at a time behind an offset byte, and 16-byte property
// blocks [id, flag << 7 | sub id, 14 data bytes].
class IFeature1806ConfigurableDeviceProperties {
public:
    virtual ~IFeature1806ConfigurableDeviceProperties() = default;
    // Stores 0 in `limit` when it fails.
    virtual bool GetLimit(int* limit) = 0;
    // Writes `data` in requests of [offset, up to 15 bytes]; the offset byte
    // of chunk k is 15 * k. A fresh write starts with offset 0 and chunk 0.
    virtual bool WriteData(int offset, std::vector<Byte> data, unsigned chunk) = 0;
    // Sends the smaller of `value` and the device's limit.
    virtual bool SetWithinLimit(unsigned value) = 0;
    virtual bool DevicePropertyCommand3(int value) = 0;
    // Exactly 14 data bytes go out: more are cut, fewer are completed with zeros.
    virtual bool SetDeviceProperty(int id, bool flag, int sub_id, std::vector<Byte> data) = 0;
    // Asks for the property that id, flag and sub id name now and replaces
    // them with the device's answer; data[0..13] receive its bytes (the vector
    // grows to 14 bytes when shorter). Nothing is written on failure.
    virtual bool GetDeviceProperty(int* id, bool* flag, int* sub_id, std::vector<Byte>& data) = 0;
};

} // namespace portix
