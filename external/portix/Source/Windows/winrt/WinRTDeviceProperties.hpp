#pragma once

#include "platform/WinRT.hpp"

#include <string>
#include <utility>

namespace portix {

// The property map a device watcher reports with each device record.
using WinRTPropertyMap = platform::winrt::IMapView<HSTRING, IInspectable*>;

// Readers of a device record's properties. Each answers {false, ...} when
// the property is absent and throws PortixExceptionFailure "hresult_error"
// when a runtime call fails, a property of another type included.
std::pair<bool, platform::winrt::ComPtr<platform::winrt::IPropertyValue>>
property_value(WinRTPropertyMap* properties, const wchar_t* name);
std::string string_from_property_value(platform::winrt::IPropertyValue* value);
std::pair<bool, std::string> string_property(WinRTPropertyMap* properties, const wchar_t* name);
std::pair<bool, bool> bool_property(WinRTPropertyMap* properties, const wchar_t* name);
// "System.Devices.Aep.DeviceAddress".
std::pair<bool, std::string> device_address_property(WinRTPropertyMap* properties);

} // namespace portix
