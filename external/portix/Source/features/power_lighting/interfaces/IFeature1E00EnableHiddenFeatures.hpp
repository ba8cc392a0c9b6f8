#pragma once

namespace portix {

// Enable hidden features (0x1E00): one on/off switch of the device.
class IFeature1E00EnableHiddenFeatures {
public:
    virtual ~IFeature1E00EnableHiddenFeatures() = default;
    // `enabled` is true only for a reply byte of exactly 1.
    virtual bool GetEnabled(bool& enabled) = 0;
    virtual bool SetEnabled(bool enable) = 0;
};

} // namespace portix
