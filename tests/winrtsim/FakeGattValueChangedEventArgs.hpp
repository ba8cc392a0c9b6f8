/*
 * Carries one notified value as a buffer reference, and always reports a zero timestamp.
 */
#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <utility>

namespace ffbtest::winrt {

// One notification: the characteristic's new value.
class FakeGattValueChangedEventArgs final
    : public FakeObject<platform::winrt::IGattValueChangedEventArgs> {
public:
    explicit FakeGattValueChangedEventArgs(platform::winrt::ComPtr<platform::winrt::IBuffer> value)
        : value_(std::move(value)) {}

    HRESULT STDMETHODCALLTYPE get_CharacteristicValue(platform::winrt::IBuffer** value) override {
        return value_.CopyTo(value);
    }
    HRESULT STDMETHODCALLTYPE get_Timestamp(platform::winrt::DateTime* timestamp) override {
        // Every notification reports time zero, so no ordering can be read from timestamps.
        timestamp->UniversalTime = 0;
        return S_OK;
    }

protected:
    // Releases the buffer at the last release, because a ledger may keep this object alive past
    // that point.
    void on_final_release() override { value_.Reset(); }

private:
    platform::winrt::ComPtr<platform::winrt::IBuffer> value_;
};

} // namespace ffbtest::winrt
