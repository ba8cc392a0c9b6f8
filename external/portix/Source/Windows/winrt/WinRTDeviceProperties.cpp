/*
 * Reads typed values from a device record's property map. property_value checks for the key, looks
 * up the boxed object and queries it for IPropertyValue. The string and bool readers build on it
 * and return a found flag with the value. A null map or an absent key gives {false, ...}, and a
 * failing runtime call throws through throw_if_failed.
 */
#include "Windows/winrt/WinRTDeviceProperties.hpp"
#include "Windows/winrt/WinRTSystem.hpp"

#include "Windows/winrt/WinRTString.hpp"
#include "core/PortixException.hpp"

namespace portix {

namespace {

namespace rt = platform::winrt;

} // namespace

std::pair<bool, rt::ComPtr<rt::IPropertyValue>> property_value(WinRTPropertyMap* properties,
                                                               const wchar_t* name) {
    // A null map is treated the same as a missing key.
    if (properties == nullptr) {
        return {false, nullptr};
    }
    WinRTString key(name);
    boolean found = false;
    throw_if_failed(properties->HasKey(key.get(), &found));
    if (!found) {
        return {false, nullptr};
    }
    // Lookup hands out a reference of its own; the holder gives it back
    // once the value interface has its own.
    rt::ComPtr<IInspectable> boxed;
    throw_if_failed(properties->Lookup(key.get(), boxed.GetAddressOf()));
    rt::ComPtr<rt::IPropertyValue> value;
    // A lookup that succeeds yet yields no object is reported as an E_POINTER failure.
    if (!boxed) {
        throw_if_failed(E_POINTER);
    }
    throw_if_failed(boxed.As(&value));
    return {true, value};
}

std::string string_from_property_value(rt::IPropertyValue* value) {
    rt::PropertyType type{};
    throw_if_failed(value->get_Type(&type));
    WinRTString text;
    // GetString fails on a property that is not a string, and this throws.
    throw_if_failed(value->GetString(text.put()));
    return text.utf8();
}

std::pair<bool, std::string> string_property(WinRTPropertyMap* properties, const wchar_t* name) {
    auto [found, value] = property_value(properties, name);
    if (!found) {
        return {false, {}};
    }
    return {true, string_from_property_value(value.Get())};
}

std::pair<bool, bool> bool_property(WinRTPropertyMap* properties, const wchar_t* name) {
    auto [found, value] = property_value(properties, name);
    if (!found) {
        return {false, false};
    }
    boolean flag = false;
    throw_if_failed(value->GetBoolean(&flag));
    // The runtime boolean is a byte, so any non-zero value maps to true.
    return {true, flag != 0};
}

std::pair<bool, std::string> device_address_property(WinRTPropertyMap* properties) {
    return string_property(properties, L"System.Devices.Aep.DeviceAddress");
}

} // namespace portix
