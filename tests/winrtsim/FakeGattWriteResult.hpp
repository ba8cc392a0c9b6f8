/*
 * Reports a fixed write status and never a protocol error.
 */
#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

namespace ffbtest::winrt {

// The result of a descriptor write: a status, no protocol error.
class FakeGattWriteResult final : public FakeObject<platform::winrt::IGattWriteResult> {
public:
    explicit FakeGattWriteResult(platform::winrt::GattCommunicationStatus status)
        : status_(status) {}

    HRESULT STDMETHODCALLTYPE
    get_Status(platform::winrt::GattCommunicationStatus* status) override {
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_ProtocolError(platform::winrt::IReference<std::uint8_t>** error) override {
        *error = nullptr;
        // The out reference is always set to null.
        return S_OK;
    }

private:
    // Holds no references, so this fake needs no on_final_release override.
    const platform::winrt::GattCommunicationStatus status_;
};

} // namespace ffbtest::winrt
