/*
 * Holds a fixed status and a service list as the result of a services query, and keeps its
 * reference to the list until its own last reference is released.
 */
#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <utility>

namespace ffbtest::winrt {

// The services of a device, with the status of their query.
class FakeGattDeviceServicesResult final
    : public FakeObject<platform::winrt::IGattDeviceServicesResult> {
public:
    using List = platform::winrt::IVectorView<platform::winrt::GattDeviceService>;

    FakeGattDeviceServicesResult(platform::winrt::GattCommunicationStatus status,
                                 platform::winrt::ComPtr<List> services)
        : status_(status), services_(std::move(services)) {}

    HRESULT STDMETHODCALLTYPE
    get_Status(platform::winrt::GattCommunicationStatus* status) override {
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    get_ProtocolError(platform::winrt::IReference<std::uint8_t>** error) override {
        *error = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Services(List** services) override {
        // The caller's reference comes through CopyTo, so the result keeps its own.
        return services_.CopyTo(services);
    }

protected:
    // Drops the list at the last release rather than in the destructor, because under a ledger the
    // object lives on until the ledger ends.
    void on_final_release() override { services_.Reset(); }

private:
    const platform::winrt::GattCommunicationStatus status_;
    platform::winrt::ComPtr<List> services_;
};

} // namespace ffbtest::winrt
