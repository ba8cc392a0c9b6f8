/*
 * Implements the map's lookups over a std::map keyed by each key's text, each under the map's
 * mutex. Split is not supported.
 */
#include "tests/winrtsim/FakePropertyMap.hpp"

#include "Windows/winrt/WinRTString.hpp"

namespace ffbtest::winrt {

HRESULT FakePropertyMap::Lookup(HSTRING key, IInspectable** value) {
    note_call("Lookup");
    if (value == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(properties_guard_);
    // Keys are compared by text, so any HSTRING with the same characters finds the entry.
    const auto found = properties_.find(portix::winrt_string_text(key));
    if (found == properties_.end()) {
        *value = nullptr;
        // A missing key yields kBoundsError with a null result.
        return platform::winrt::kBoundsError;
    }
    // The caller receives the reference held by this copy, through Detach, while the map keeps its
    // own.
    ComPtr<IInspectable> copy = found->second;
    *value = copy.Detach();
    return S_OK;
}

HRESULT FakePropertyMap::get_Size(UINT32* size) {
    // Unlike Lookup and HasKey, it does not call note_call, so a late call here is not recorded.
    if (size == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(properties_guard_);
    *size = static_cast<UINT32>(properties_.size());
    return S_OK;
}

HRESULT FakePropertyMap::HasKey(HSTRING key, boolean* found) {
    note_call("HasKey");
    if (found == nullptr) {
        return E_POINTER;
    }
    std::lock_guard lock(properties_guard_);
    *found = properties_.count(portix::winrt_string_text(key)) != 0;
    return S_OK;
}

HRESULT FakePropertyMap::Split(platform::winrt::IPropertyMapView** first,
                               platform::winrt::IPropertyMapView** second) {
    if (first != nullptr) {
        *first = nullptr;
    }
    if (second != nullptr) {
        *second = nullptr;
    }
    return E_NOTIMPL;
}

void FakePropertyMap::on_final_release() {
    std::lock_guard lock(properties_guard_);
    // Clearing drops the boxed values at the map's last release.
    properties_.clear();
}

} // namespace ffbtest::winrt
