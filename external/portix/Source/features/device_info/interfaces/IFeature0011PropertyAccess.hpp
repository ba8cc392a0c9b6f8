#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Property access (0x0011): a property's status and size, and its bytes read
// in 16-byte chunks from the property the device has selected.
class IFeature0011PropertyAccess {
public:
    virtual ~IFeature0011PropertyAccess() = default;
    virtual bool GetPropertyStatus(std::uint8_t property, bool* readBlocked, bool* readable,
                                   bool* present, std::uint16_t* size) = 0;
    virtual bool SelectProperty(std::uint8_t property, std::uint16_t word) = 0;
    // Exactly the property's size in bytes. Failure code 1 for a property that
    // is absent, unreadable or read-blocked; `data` keeps the chunks read before
    // a failed one.
    virtual bool ReadProperty(std::uint8_t property, std::vector<Byte>* data) = 0;
    // The chunk of the selected property at the device's read position.
    virtual bool ReadPropertyChunk(std::vector<Byte>* chunk) = 0;
};

} // namespace portix
