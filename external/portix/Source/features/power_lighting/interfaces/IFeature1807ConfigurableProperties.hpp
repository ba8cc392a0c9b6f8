#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// Configurable properties (0x1807): stored properties, each selected first
// and then read or written 16 bytes per request. The chunk requests carry no
// property: two chunked transfers on one device must not overlap.
class IFeature1807ConfigurableProperties {
public:
    virtual ~IFeature1807ConfigurableProperties() = default;
    virtual bool GetPropertyStatus(std::uint8_t property, bool* readBlocked, bool* readable,
                                   bool* present, std::uint16_t* size) = 0;
    virtual bool SelectProperty(int property, int word1, int word2) = 0;
    // The property's bytes, exactly as many as its status announces. False
    // with last error Failure for a property that is absent, unreadable or
    // read-blocked.
    virtual bool ReadProperty(std::uint8_t property, std::vector<Byte>* data) = 0;
    // The whole payload of one chunk request.
    virtual bool ReadPropertyChunk(std::vector<Byte>* chunk) = 0;
    // False with last error Failure for an absent property.
    virtual bool WriteProperty(std::uint8_t property, const std::vector<Byte>& data) = 0;
    // A chunk longer than one request holds: false with Vxp20InvalidArgument,
    // nothing sent.
    virtual bool WritePropertyChunk(const std::vector<Byte>& chunk) = 0;
    virtual bool PropertyCommand4(int value) = 0;
};

} // namespace portix
