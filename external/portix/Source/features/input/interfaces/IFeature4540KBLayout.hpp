#pragma once

namespace portix {

// Keyboard layout (0x4540): the layout byte, fixed while the device is attached.
class IFeature4540KBLayout {
public:
    virtual ~IFeature4540KBLayout() = default;
    virtual bool GetLayout(unsigned int& layout) = 0;
};

} // namespace portix
