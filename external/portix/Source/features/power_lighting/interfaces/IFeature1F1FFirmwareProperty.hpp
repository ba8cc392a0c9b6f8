#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// One numbered firmware property of feature 0x1F1F: its name, its kind
// (32-bit integer or float; other kinds carry no value), value, range and
// flags. Made only by the feature; its requests go through the feature.
class IIFeature1F1FFirmwareProperty {
public:
    class Notification {
    public:
        virtual void onPropertyChanged() {}
        virtual ~Notification() = default;
    };

    virtual ~IIFeature1F1FFirmwareProperty() = default;
    virtual void NotifyChanged() = 0;
    virtual std::uint32_t Id() = 0;
    virtual std::string Name() = 0;
    virtual bool InfoFlagA() = 0;
    virtual bool InfoFlagB() = 0;
    // Value bytes the property takes in an event.
    virtual std::uint32_t ValueSize() = 0;
    virtual bool InfoFlagC() = 0;
    virtual bool Command5() = 0;
    virtual bool Command6() = 0;
    virtual bool IsInteger() = 0;
    virtual std::int32_t IntValue() = 0;
    virtual std::int32_t IntMin() = 0;
    virtual std::int32_t IntMax() = 0;
    // Stores the value, then asks the device; the device's echo replaces it.
    virtual bool SetIntValue(std::int32_t value) = 0;
    virtual bool IsFloat() = 0;
    virtual float FloatValue() = 0;
    virtual float FloatMin() = 0;
    virtual float FloatMax() = 0;
    virtual bool SetFloatValue(float value) = 0;
    virtual void AssignName(const std::string& name) = 0;
    virtual void SetInfo(bool info_flag_a, bool info_flag_b, bool has_range,
                         std::uint8_t type_byte) = 0;
    // Value, then (with a range) minimum and maximum, each little-endian.
    virtual void SetRange(const std::vector<Byte>& bytes) = 0;
    // The little-endian value at bytes pos to pos + 3; nothing when the
    // property has no value or the bytes are not all there.
    virtual void ReadValue(const std::vector<Byte>& bytes, std::uint32_t pos) = 0;
    virtual void WriteValue(std::vector<Byte>& bytes, std::uint32_t pos) = 0;
};

class IFeature1F1FFirmwareProperty : public IIFeature1F1FFirmwareProperty,
                                     public Producer<IIFeature1F1FFirmwareProperty::Notification> {
public:
    ~IFeature1F1FFirmwareProperty() override = default;
};

} // namespace portix
