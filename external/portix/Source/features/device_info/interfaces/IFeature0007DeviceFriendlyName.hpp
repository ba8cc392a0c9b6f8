#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Friendly name (0x0007): a name the host may change, with the longest name
// the device keeps and a default to go back to. Names travel in chunks at byte
// offsets: read chunks carry 15 name bytes after a leading byte, written ones
// 15 name bytes after the offset.
class IFeature0007DeviceFriendlyName {
public:
    virtual ~IFeature0007DeviceFriendlyName() = default;
    virtual bool GetFriendlyNameLength(std::uint16_t* nameLength, std::uint16_t* maxNameLength,
                                       std::uint16_t* defaultNameLength) = 0;
    // Both readers need a string to fill: null fails without a last error.
    virtual bool ReadFriendlyName(std::string* name) = 0;
    virtual bool GetFriendlyName(std::uint16_t offset, std::vector<Byte>* chunk) = 0;
    virtual bool ReadDefaultFriendlyName(std::string* name) = 0;
    virtual bool GetDefaultFriendlyName(std::uint16_t offset, std::vector<Byte>* chunk) = 0;
    // Cuts a name longer than the device keeps at a UTF-8 character boundary;
    // the empty name writes nothing.
    virtual bool WriteFriendlyName(const std::string& name) = 0;
    virtual bool SetFriendlyName(std::uint8_t offset, const std::vector<Byte>& bytes) = 0;
    virtual bool ResetFriendlyName() = 0;
};

} // namespace portix
