#pragma once

#include "core/Producer.hpp"

namespace portix {

// Disable keys (0x4521): five key flags packed in bits 4 to 0 of one byte,
// first flag in bit 4; which keys can be disabled, and which are.
class IIFeature4521DisableKeys {
public:
    class SettingChange {
    public:
        virtual void onSettingChange(unsigned int /*softwareId*/, bool /*k1*/, bool /*k2*/,
                                     bool /*k3*/, bool /*k4*/, bool /*k5*/) {}
        virtual ~SettingChange() = default;
    };

    virtual ~IIFeature4521DisableKeys() = default;
    virtual bool GetCapabilities(bool& k1, bool& k2, bool& k3, bool& k4, bool& k5) = 0;
    virtual bool GetDisabledKeys(bool& k1, bool& k2, bool& k3, bool& k4, bool& k5) = 0;
    virtual bool SetDisabledKeys(const bool& k1, const bool& k2, const bool& k3, const bool& k4,
                                 const bool& k5) = 0;
};

class IFeature4521DisableKeys : public IIFeature4521DisableKeys,
                                public Producer<IIFeature4521DisableKeys::SettingChange> {
public:
    ~IFeature4521DisableKeys() override = default;
};

} // namespace portix
