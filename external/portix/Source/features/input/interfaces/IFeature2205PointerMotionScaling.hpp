#pragma once

namespace portix {

// Pointer motion scaling (0x2205): one 16-bit scaling value.
class IFeature2205PointerMotionScaling {
public:
    virtual ~IFeature2205PointerMotionScaling() = default;
    virtual bool GetScaling(unsigned int* value) = 0;
    // Claims the device's configuration first.
    virtual bool SetScaling(unsigned short value) = 0;
};

} // namespace portix
