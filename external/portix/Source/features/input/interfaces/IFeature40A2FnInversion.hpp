#pragma once

#include "core/Producer.hpp"

namespace portix {

// Fn inversion (0x40A2): two flags to read, one value to write; writes by
// other programs come back as setting changes.
class IIFeature40A2FnInversion {
public:
    class SettingChange {
    public:
        virtual void onSettingChange(unsigned int /*softwareId*/, bool /*inverted*/) {}
        virtual ~SettingChange() = default;
    };

    virtual ~IIFeature40A2FnInversion() = default;
    virtual bool GetFnInversion(bool& first, bool& second) = 0;
    virtual bool SetFnInversion(unsigned char value) = 0;
};

class IFeature40A2FnInversion : public IIFeature40A2FnInversion,
                                public Producer<IIFeature40A2FnInversion::SettingChange> {
public:
    ~IFeature40A2FnInversion() override = default;
};

} // namespace portix
