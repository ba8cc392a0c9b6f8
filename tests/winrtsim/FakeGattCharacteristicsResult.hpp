/*
 * Holds a characteristic query result for the fakes: a communication status fixed at construction
 * and a list of characteristics, with no protocol error ever reported.
 */
#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <utility>

namespace ffbtest::winrt {

// The characteristics of a service, with the status of their query.
class FakeGattCharacteristicsResult final
    : public FakeObject<platform::winrt::IGattCharacteristicsResult> {
public:
    using List = platform::winrt::IVectorView<platform::winrt::GattCharacteristic>;

    FakeGattCharacteristicsResult(platform::winrt::GattCommunicationStatus status,
                                  platform::winrt::ComPtr<List> characteristics)
        : status_(status), characteristics_(std::move(characteristics)) {}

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
    HRESULT STDMETHODCALLTYPE get_Characteristics(List** characteristics) override {
        // CopyTo gives the caller its own reference to the list.
        return characteristics_.CopyTo(characteristics);
    }

protected:
    // Drops the list at final release so the characteristics it holds are released with the
    // result.
    void on_final_release() override { characteristics_.Reset(); }

private:
    const platform::winrt::GattCommunicationStatus status_;
    platform::winrt::ComPtr<List> characteristics_;
};

} // namespace ffbtest::winrt
