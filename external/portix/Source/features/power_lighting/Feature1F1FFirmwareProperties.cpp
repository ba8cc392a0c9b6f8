/*
 * Manages a device's list of firmware properties. ReadProperties asks for the count, builds one
 * Feature1F1FFirmwareProperty per index, and fills each one from a name request and an info
 * request. Each property object calls back into this class through a weak parent pointer to get,
 * set or run commands on itself. Every per-property request goes through property_request, which
 * checks that the reply echoes the property's id. The list is shared with event handling under
 * list_mutex_, and change events walk a packed payload to update the matching properties' values
 * in place.
 */
#include "features/power_lighting/Feature1F1FFirmwareProperties.hpp"

#include <cstdio>
#include <string>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCount = 0;
constexpr int kGetInfo = 1;
constexpr int kGetName = 2;
constexpr int kGetValue = 3;
constexpr int kSetValue = 4;
constexpr int kCommand5 = 5;
constexpr int kCommand6 = 6;

// Every property reply is at least 16 bytes; values are four little-endian bytes starting at byte
// 2, after the id and one more byte.
constexpr std::size_t kPropertyReplyBytes = 16;
constexpr std::uint32_t kValueAt = 2;
constexpr std::size_t kValueBytes = 4;
// Terminator byte: it ends an event payload's entry list and follows the id or value in requests.
constexpr Byte kNoProperty = 0xFF;

// Only the low byte of Id() goes on the wire, so ids that differ only above bit 7 share a byte.
Byte id_of(IFeature1F1FFirmwareProperty& property) {
    return static_cast<Byte>(property.Id() & 0xFF);
}

} // namespace

Feature1F1FFirmwareProperties::Feature1F1FFirmwareProperties(int feature_id, int feature_index,
                                                             std::weak_ptr<IDevice> device,
                                                             int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

std::optional<std::vector<Byte>> Feature1F1FFirmwareProperties::property_request(
    int function, IFeature1F1FFirmwareProperty& property, std::vector<Byte> params) {
    auto p = kit::request(
        *this,
        {.function = function, .params = std::move(params), .min_length = kPropertyReplyBytes});
    // A reply naming another property counts as failure, the same as no reply.
    if (!p || payload::u8(*p, 0) != id_of(property)) {
        return std::nullopt;
    }
    return p;
}

bool Feature1F1FFirmwareProperties::GetPropertyCount(std::uint32_t* count) {
    const auto p = kit::request(*this, {.function = kGetCount, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(count, payload::u8(*p, 0));
    return true;
}

bool Feature1F1FFirmwareProperties::GetPropertyInfo(IFeature1F1FFirmwareProperty* property) {
    if (property == nullptr) {
        return false;
    }
    const auto p = property_request(kGetInfo, *property, {id_of(*property)});
    if (!p) {
        return false;
    }
    // Byte 1 is the type byte, decoded by SetInfo into kind and value size; byte 2 holds the range
    // bit (0x01) and flag A (0x02). SetInfo must come before SetRange, which depends on the kind
    // and range bit it stores.
    const auto type = payload::u8(*p, 1);
    const auto flags = payload::u8(*p, 2);
    property->SetInfo((flags & 0x02) != 0, (type & 0x80) != 0, (flags & 0x01) != 0, type);
    // Bytes 3 onward hold the value, minimum and maximum.
    property->SetRange(payload::tail(*p, 3));
    return true;
}

bool Feature1F1FFirmwareProperties::GetPropertyName(IFeature1F1FFirmwareProperty* property) {
    if (property == nullptr) {
        return false;
    }
    const auto p = property_request(kGetName, *property, {id_of(*property)});
    if (!p) {
        return false;
    }
    // Every byte after the id, zero bytes included: the device pads the name.
    property->AssignName(std::string(p->begin() + 1, p->end()));
    return true;
}

bool Feature1F1FFirmwareProperties::GetPropertyValue(IFeature1F1FFirmwareProperty* property) {
    if (property == nullptr) {
        return false;
    }
    const auto p = property_request(kGetValue, *property, {id_of(*property), kNoProperty});
    if (!p) {
        return false;
    }
    property->ReadValue(*p, kValueAt);
    return true;
}

bool Feature1F1FFirmwareProperties::SetPropertyValue(IFeature1F1FFirmwareProperty* property) {
    if (property == nullptr) {
        return false;
    }
    // Request layout: id, value length 4, the value in bytes 2-5 and the terminator at byte 6. The
    // rest of the 16 bytes stays zero, as does the value when the property is neither integer nor
    // float.
    std::vector<Byte> params(kPropertyReplyBytes, Byte{0});
    params[0] = id_of(*property);
    params[1] = static_cast<Byte>(kValueBytes);
    property->WriteValue(params, kValueAt);
    params[kValueAt + kValueBytes] = kNoProperty;
    const auto p = property_request(kSetValue, *property, std::move(params));
    if (!p) {
        return false;
    }
    // The device's echo is the value it took.
    property->ReadValue(*p, kValueAt);
    return true;
}

bool Feature1F1FFirmwareProperties::PropertyCommand5(IFeature1F1FFirmwareProperty* property) {
    if (property == nullptr) {
        return false;
    }
    return property_request(kCommand5, *property, {id_of(*property), kNoProperty}).has_value();
}

bool Feature1F1FFirmwareProperties::PropertyCommand6(IFeature1F1FFirmwareProperty* property) {
    if (property == nullptr) {
        return false;
    }
    return property_request(kCommand6, *property, {id_of(*property), kNoProperty}).has_value();
}

bool Feature1F1FFirmwareProperties::ReadProperties() {
    std::uint32_t count = 0;
    if (!GetPropertyCount(&count)) {
        return false;
    }
    std::printf("props: %u\n", count);
    {
        // The resize keeps existing entries below count, so until the loop replaces them, Property
        // may still return objects from an earlier read.
        std::lock_guard lock(list_mutex_);
        list_.resize(count);
    }
    // Properties reach the feature weakly; without an owner they have none.
    std::shared_ptr<IFeature1F1FFirmwareProperties> self;
    if (auto owner = weak_from_this().lock()) {
        // Aliasing constructor: self shares ownership with whatever owns this feature but points
        // at this, so a property's weak parent expires with that owner.
        self = std::shared_ptr<IFeature1F1FFirmwareProperties>(owner, this);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        auto property = std::make_shared<Feature1F1FFirmwareProperty>(self, i);
        {
            std::lock_guard lock(list_mutex_);
            // The lock is dropped between the resize and here, so the size is checked again before
            // writing.
            if (i < list_.size()) {
                list_[i] = property;
            }
        }
        // Name, then info, for each property; the first failure stops the read and leaves the
        // later entries as they were.
        if (!GetPropertyName(property.get()) || !GetPropertyInfo(property.get())) {
            return false;
        }
    }
    return true;
}

std::uint32_t Feature1F1FFirmwareProperties::PropertyCount() {
    std::lock_guard lock(list_mutex_);
    return static_cast<std::uint32_t>(list_.size());
}

std::shared_ptr<IFeature1F1FFirmwareProperty>
Feature1F1FFirmwareProperties::Property(std::uint32_t index) {
    std::lock_guard lock(list_mutex_);
    // An out-of-range index gives null.
    return index < list_.size() ? list_[index] : nullptr;
}

void Feature1F1FFirmwareProperties::onFeatureReport(unsigned event_index,
                                                    const std::vector<Byte>& payload) {
    if (event_index != 0) {
        return;
    }
    // Each entry is an id, one skipped byte, then ValueSize bytes. Example: [3, x, four value
    // bytes, 0xFF] with property 3 of size 4 reads the value at 2, moves to 6 and stops at 0xFF.
    std::size_t at = 0;
    while (at < payload.size() && payload[at] != kNoProperty) {
        // The id byte is used as a list index; an unknown index ends the walk and drops the rest.
        auto property = Property(payload[at]);
        if (!property) {
            return;
        }
        // An entry whose value bytes lie past the payload is cut off: it and
        // whatever follows it are dropped.
        const bool carries_value = property->IsInteger() || property->IsFloat();
        if (carries_value && !payload::has(payload, at + kValueAt, kValueBytes)) {
            return;
        }
        // For a property of neither kind this changes nothing, but listeners are still notified
        // and its ValueSize still advances the walk.
        property->ReadValue(payload, static_cast<std::uint32_t>(at + kValueAt));
        property->NotifyChanged();
        at += property->ValueSize() + kValueAt;
    }
}

} // namespace portix
