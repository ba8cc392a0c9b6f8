/*
 * Pairs a fixed read status with the value's buffer, and keeps a reference to the buffer until the
 * result's own last reference is released.
 */
#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <utility>

namespace ffbtest::winrt {

// The result of a characteristic read: a status and the value's buffer.
class FakeGattReadResult final : public FakeObject<platform::winrt::IGattReadResult> {
public:
    FakeGattReadResult(platform::winrt::GattCommunicationStatus status,
                       platform::winrt::ComPtr<platform::winrt::IBuffer> value)
        : status_(status), value_(std::move(value)) {}

    HRESULT STDMETHODCALLTYPE
    get_Status(platform::winrt::GattCommunicationStatus* status) override {
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Value(platform::winrt::IBuffer** value) override {
        // Hands the caller a reference through CopyTo, so the result keeps its own.
        return value_.CopyTo(value);
    }

protected:
    // A ledger keeps a released object alive until it ends, so the buffer is dropped here and not
    // in the destructor.
    void on_final_release() override { value_.Reset(); }

private:
    const platform::winrt::GattCommunicationStatus status_;
    platform::winrt::ComPtr<platform::winrt::IBuffer> value_;
};

} // namespace ffbtest::winrt
