#pragma once

#include <cstdint>

namespace portix {

// Pointer axes orientation (0x2006): one 16-bit orientation value.
class IFeature2006PointerAxesOrientation {
public:
    virtual ~IFeature2006PointerAxesOrientation() = default;
    virtual bool GetOrientation(std::uint16_t* orientation) = 0;
    // The device's echo of the value comes back in `echo`.
    virtual bool SetOrientation(std::uint16_t orientation, std::uint16_t* echo) = 0;
};

} // namespace portix
