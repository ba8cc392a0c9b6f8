#pragma once

#include "core/Producer.hpp"

namespace portix {

// Button swap cancel (0x2005): one on/off setting, and the setting other
// software writes.
class IIFeature2005ButtonSwapCancel {
public:
    class SettingChange {
    public:
        virtual void onSettingChange(unsigned int /*softwareId*/, bool /*setting*/) {}
        virtual ~SettingChange() = default;
    };

    virtual ~IIFeature2005ButtonSwapCancel() = default;
    virtual bool GetButtonSwapCancel(bool* setting) = 0;
    // Claims the device's configuration first.
    virtual bool SetButtonSwapCancel(bool setting) = 0;
};

class IFeature2005ButtonSwapCancel : public IIFeature2005ButtonSwapCancel,
                                     public Producer<IIFeature2005ButtonSwapCancel::SettingChange> {
public:
    ~IFeature2005ButtonSwapCancel() override = default;
};

} // namespace portix
