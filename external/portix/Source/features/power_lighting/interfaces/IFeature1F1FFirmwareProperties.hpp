#pragma once

#include <cstdint>
#include <memory>

#include "core/Producer.hpp"
#include "features/power_lighting/interfaces/IFeature1F1FFirmwareProperty.hpp"

namespace portix {

// Firmware properties (0x1F1F): the device's list of numbered properties,
// read into one property object each. Values travel little-endian.
class IIFeature1F1FFirmwareProperties {
public:
    // Nothing is raised here: the properties notify their own subscribers.
    class Report {
    public:
        virtual ~Report() = default;
    };

    virtual ~IIFeature1F1FFirmwareProperties() = default;
    virtual bool GetPropertyCount(std::uint32_t* count) = 0;
    virtual bool GetPropertyInfo(IFeature1F1FFirmwareProperty* property) = 0;
    virtual bool GetPropertyName(IFeature1F1FFirmwareProperty* property) = 0;
    virtual bool GetPropertyValue(IFeature1F1FFirmwareProperty* property) = 0;
    virtual bool SetPropertyValue(IFeature1F1FFirmwareProperty* property) = 0;
    virtual bool PropertyCommand5(IFeature1F1FFirmwareProperty* property) = 0;
    virtual bool PropertyCommand6(IFeature1F1FFirmwareProperty* property) = 0;
    // Rebuilds the list with new property objects: count, then each
    // property's name and information.
    virtual bool ReadProperties() = 0;
    virtual std::uint32_t PropertyCount() = 0;
    // Empty when `index` is not below the count.
    virtual std::shared_ptr<IFeature1F1FFirmwareProperty> Property(std::uint32_t index) = 0;
};

class IFeature1F1FFirmwareProperties : public IIFeature1F1FFirmwareProperties,
                                       public Producer<IIFeature1F1FFirmwareProperties::Report> {
public:
    ~IFeature1F1FFirmwareProperties() override = default;
};

} // namespace portix
