#pragma once
// The property map of a device record: names to boxed values.
#include "platform/WinRTBluetooth.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <map>
#include <mutex>
#include <string>

namespace ffbtest::winrt {

class FakePropertyMap final : public FakeObject<platform::winrt::IPropertyMapView> {
public:
    // Values are boxed values, e.g. FakePropertyValue::string(L"...").
    explicit FakePropertyMap(std::map<std::wstring, ComPtr<IInspectable>> properties = {})
        : properties_(std::move(properties)) {}

    HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable** value) override;
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override;
    HRESULT STDMETHODCALLTYPE HasKey(HSTRING key, boolean* found) override;
    HRESULT STDMETHODCALLTYPE Split(platform::winrt::IPropertyMapView** first,
                                    platform::winrt::IPropertyMapView** second) override;

protected:
    void on_final_release() override;

private:
    // Guards the properties.
    mutable std::mutex properties_guard_;
    std::map<std::wstring, ComPtr<IInspectable>> properties_;
};

} // namespace ffbtest::winrt
