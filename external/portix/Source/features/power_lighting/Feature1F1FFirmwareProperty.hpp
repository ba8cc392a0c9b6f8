#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "features/power_lighting/interfaces/IFeature1F1FFirmwareProperties.hpp"
#include "features/power_lighting/interfaces/IFeature1F1FFirmwareProperty.hpp"

namespace portix {

class Feature1F1FFirmwareProperty : public IFeature1F1FFirmwareProperty {
public:
    // The parent is held weakly: a property a client keeps must not send
    // through a feature that is gone (its requests then fail DeviceRemoved).
    Feature1F1FFirmwareProperty(std::weak_ptr<IFeature1F1FFirmwareProperties> parent,
                                std::uint32_t index);

    void NotifyChanged() override;
    std::uint32_t Id() override { return index_; }
    std::string Name() override;
    bool InfoFlagA() override;
    bool InfoFlagB() override;
    std::uint32_t ValueSize() override;
    bool InfoFlagC() override;
    bool Command5() override;
    bool Command6() override;
    bool IsInteger() override;
    std::int32_t IntValue() override;
    std::int32_t IntMin() override;
    std::int32_t IntMax() override;
    bool SetIntValue(std::int32_t value) override;
    bool IsFloat() override;
    float FloatValue() override;
    float FloatMin() override;
    float FloatMax() override;
    bool SetFloatValue(float value) override;
    void AssignName(const std::string& name) override;
    void SetInfo(bool info_flag_a, bool info_flag_b, bool has_range,
                 std::uint8_t type_byte) override;
    void SetRange(const std::vector<Byte>& bytes) override;
    void ReadValue(const std::vector<Byte>& bytes, std::uint32_t pos) override;
    void WriteValue(std::vector<Byte>& bytes, std::uint32_t pos) override;

private:
    // The parent's answer to `call`, or false (DeviceRemoved) without one.
    bool
    through_parent(bool (IIFeature1F1FFirmwareProperties::*call)(IFeature1F1FFirmwareProperty*));

    const std::weak_ptr<IFeature1F1FFirmwareProperties> parent_;
    const std::uint32_t index_;

    // Events write the value on the reporting thread while clients read it.
    mutable std::mutex fields_mutex_; // guards every field below
    std::string name_;
    bool info_flag_a_ = false;
    bool info_flag_b_ = false;
    std::uint32_t value_size_ = 0;
    bool has_range_ = false;
    bool info_flag_c_ = false;
    std::uint8_t type_byte_ = 0;
    bool is_integer_ = false;
    std::int32_t int_value_ = 0;
    std::int32_t int_min_ = 0;
    std::int32_t int_max_ = 0;
    bool is_float_ = false;
    float float_value_ = 0;
    float float_min_ = 0;
    float float_max_ = 0;
};

} // namespace portix
