/*
 * Holds one firmware property's cached description and value and forwards changes to the owning
 * properties feature. The owner fills it through AssignName, SetInfo and SetRange, and moves
 * values between it and wire bytes with ReadValue and WriteValue. Callers read the cache through
 * getters and change it with SetIntValue or SetFloatValue, which store locally and then ask the
 * owner to send the value. The type byte makes the property integer, float or neither, and every
 * field is guarded by fields_mutex_.
 */
#include "features/power_lighting/Feature1F1FFirmwareProperty.hpp"

#include <bit>
#include <cstdio>
#include <limits>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Values travel as four little-endian bytes; ReadValue refuses a position with fewer bytes left.
constexpr std::size_t kValueBytes = 4;

// Reinterprets the bits with no numeric conversion: 0x3F800000 gives 1.0f.
float float_of(std::uint32_t bits) {
    return std::bit_cast<float>(bits);
}

// Two's-complement reinterpretation: 0xFFFFFFFF gives -1.
std::int32_t int_of(std::uint32_t bits) {
    return static_cast<std::int32_t>(bits);
}

} // namespace

Feature1F1FFirmwareProperty::Feature1F1FFirmwareProperty(
    std::weak_ptr<IFeature1F1FFirmwareProperties> parent, std::uint32_t index)
    : parent_(std::move(parent)), index_(index) {}

void Feature1F1FFirmwareProperty::NotifyChanged() {
    kit::publish(*this, &Notification::onPropertyChanged,
                 "IFeature1F1FFirmwareProperty::Notification::onPropertyChanged");
}

// Calls one of the owner's per-property methods on this property. With the owner gone, it sets
// DeviceRemoved and returns false; the owner is held only for the call.
bool Feature1F1FFirmwareProperty::through_parent(
    bool (IIFeature1F1FFirmwareProperties::*call)(IFeature1F1FFirmwareProperty*)) {
    auto parent = parent_.lock();
    if (!parent) {
        set_last_error_code(ErrorCode::DeviceRemoved);
        return false;
    }
    return ((*parent).*call)(this);
}

std::string Feature1F1FFirmwareProperty::Name() {
    std::lock_guard lock(fields_mutex_);
    return name_;
}

bool Feature1F1FFirmwareProperty::InfoFlagA() {
    std::lock_guard lock(fields_mutex_);
    return info_flag_a_;
}

bool Feature1F1FFirmwareProperty::InfoFlagB() {
    std::lock_guard lock(fields_mutex_);
    return info_flag_b_;
}

std::uint32_t Feature1F1FFirmwareProperty::ValueSize() {
    std::lock_guard lock(fields_mutex_);
    return value_size_;
}

bool Feature1F1FFirmwareProperty::InfoFlagC() {
    std::lock_guard lock(fields_mutex_);
    return info_flag_c_;
}

bool Feature1F1FFirmwareProperty::Command5() {
    return through_parent(&IIFeature1F1FFirmwareProperties::PropertyCommand5);
}

bool Feature1F1FFirmwareProperty::Command6() {
    return through_parent(&IIFeature1F1FFirmwareProperties::PropertyCommand6);
}

bool Feature1F1FFirmwareProperty::IsInteger() {
    std::lock_guard lock(fields_mutex_);
    return is_integer_;
}

std::int32_t Feature1F1FFirmwareProperty::IntValue() {
    std::lock_guard lock(fields_mutex_);
    return int_value_;
}

std::int32_t Feature1F1FFirmwareProperty::IntMin() {
    std::lock_guard lock(fields_mutex_);
    return int_min_;
}

std::int32_t Feature1F1FFirmwareProperty::IntMax() {
    std::lock_guard lock(fields_mutex_);
    return int_max_;
}

// The lock is released before through_parent because the owner's SetPropertyValue calls WriteValue
// and ReadValue here, which take fields_mutex_ again. The new value stays cached even if sending
// fails; on success it is replaced by the device's echo.
bool Feature1F1FFirmwareProperty::SetIntValue(std::int32_t value) {
    {
        std::lock_guard lock(fields_mutex_);
        int_value_ = value;
    }
    return through_parent(&IIFeature1F1FFirmwareProperties::SetPropertyValue);
}

bool Feature1F1FFirmwareProperty::IsFloat() {
    std::lock_guard lock(fields_mutex_);
    return is_float_;
}

float Feature1F1FFirmwareProperty::FloatValue() {
    std::lock_guard lock(fields_mutex_);
    return float_value_;
}

float Feature1F1FFirmwareProperty::FloatMin() {
    std::lock_guard lock(fields_mutex_);
    return float_min_;
}

float Feature1F1FFirmwareProperty::FloatMax() {
    std::lock_guard lock(fields_mutex_);
    return float_max_;
}

bool Feature1F1FFirmwareProperty::SetFloatValue(float value) {
    {
        std::lock_guard lock(fields_mutex_);
        float_value_ = value;
    }
    // Same order and reasons as SetIntValue, for the float kind.
    return through_parent(&IIFeature1F1FFirmwareProperties::SetPropertyValue);
}

void Feature1F1FFirmwareProperty::AssignName(const std::string& name) {
    std::lock_guard lock(fields_mutex_);
    name_ = name;
}

void Feature1F1FFirmwareProperty::SetInfo(bool info_flag_a, bool info_flag_b, bool has_range,
                                          std::uint8_t type_byte) {
    std::lock_guard lock(fields_mutex_);
    info_flag_a_ = info_flag_a;
    info_flag_b_ = info_flag_b;
    has_range_ = has_range;
    type_byte_ = type_byte;
    // The low nibble is the value size in bytes, and bits 4-6 select the kind: 0x00 integer, 0x10
    // float, anything else neither. Example: type byte 0x14 gives a float of size 4.
    value_size_ = type_byte & 0x0F;
    // The kinds are only ever added: a later answer naming another kind
    // leaves both set, and the integer kind wins.
    const unsigned kind = type_byte & 0x70;
    if (kind == 0x00) {
        is_integer_ = true;
    } else if (kind == 0x10) {
        is_float_ = true;
    }
}

void Feature1F1FFirmwareProperty::SetRange(const std::vector<Byte>& bytes) {
    // Missing bytes read as 0 (bytes shorter than value, minimum, maximum).
    std::lock_guard lock(fields_mutex_);
    // Without a device range, the limits default to the type's full span and has_range_ is set,
    // until the next SetInfo stores the device's bit again.
    if (is_integer_) {
        int_value_ = int_of(payload::le32(bytes, 0));
        if (has_range_) {
            int_min_ = int_of(payload::le32(bytes, 4));
            int_max_ = int_of(payload::le32(bytes, 8));
        } else {
            int_min_ = std::numeric_limits<std::int32_t>::min();
            int_max_ = std::numeric_limits<std::int32_t>::max();
            has_range_ = true;
        }
        std::printf("cmm: %d %d %d\n", int_value_, int_min_, int_max_);
    } else if (is_float_) {
        float_value_ = float_of(payload::le32(bytes, 0));
        if (has_range_) {
            float_min_ = float_of(payload::le32(bytes, 4));
            float_max_ = float_of(payload::le32(bytes, 8));
        } else {
            float_min_ = std::numeric_limits<float>::lowest();
            float_max_ = std::numeric_limits<float>::max();
            has_range_ = true;
        }
    }
}

void Feature1F1FFirmwareProperty::ReadValue(const std::vector<Byte>& bytes, std::uint32_t pos) {
    if (!payload::has(bytes, pos, kValueBytes)) {
        return;
    }
    // The bits are read before taking the lock; a property of neither kind ignores them.
    const auto bits = payload::le32(bytes, pos);
    std::lock_guard lock(fields_mutex_);
    if (is_integer_) {
        int_value_ = int_of(bits);
    } else if (is_float_) {
        float_value_ = float_of(bits);
    }
}

// A property of neither kind writes nothing and leaves the bytes at pos as they were.
void Feature1F1FFirmwareProperty::WriteValue(std::vector<Byte>& bytes, std::uint32_t pos) {
    std::lock_guard lock(fields_mutex_);
    if (is_integer_) {
        payload::put_le32(bytes, pos, static_cast<std::uint32_t>(int_value_));
    } else if (is_float_) {
        payload::put_le32(bytes, pos, std::bit_cast<std::uint32_t>(float_value_));
    }
}

} // namespace portix
