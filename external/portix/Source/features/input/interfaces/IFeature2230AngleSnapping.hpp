#pragma once

namespace portix {

// Angle snapping (0x2230): one on/off setting; only the byte 1 reads as on.
class IFeature2230AngleSnapping {
public:
    virtual ~IFeature2230AngleSnapping() = default;
    virtual bool GetEnabled(bool& enabled) = 0;
    virtual bool SetEnabled(unsigned char value) = 0;
};

} // namespace portix
