#pragma once
// The runtime objects the Bluetooth LE bus and device start from: one new
// advertisement watcher per call and the class factories (statics) of the
// runtime classes they use. Production asks the Windows Runtime
// (WinRTSystem); tests hand in a simulated runtime.
#include "platform/WinRTBluetooth.hpp"

namespace portix {

namespace winrt_abi = platform::winrt;

class IWinRTSystem {
public:
    template <class I>
    using Ref = winrt_abi::ComPtr<I>;

    virtual ~IWinRTSystem() = default;

    // Each operation first empties `out`, then fills it with a counted
    // reference and returns it. A failing runtime call raises
    // PortixExceptionFailure "hresult_error" with the HRESULT as the system
    // error number; nothing is cached, so a later call may succeed.

    // A new advertisement watcher at every call.
    virtual Ref<winrt_abi::IBluetoothLEAdvertisementWatcher>&
    advertisement_watcher(Ref<winrt_abi::IBluetoothLEAdvertisementWatcher>& out) = 0;
    virtual Ref<winrt_abi::IBluetoothDeviceStatics>&
    bluetooth_device_statics(Ref<winrt_abi::IBluetoothDeviceStatics>& out) = 0;
    // The Bluetooth LE device factory interface {C29E8E2F-4E14-4477-AA1B-
    // B8B47E5B7ECE}; nothing calls it, so it is kept as a bare IInspectable.
    virtual Ref<IInspectable>& bluetooth_le_device_factory(Ref<IInspectable>& out) = 0;
    virtual Ref<winrt_abi::IBluetoothLEDeviceStatics>&
    bluetooth_le_device_statics(Ref<winrt_abi::IBluetoothLEDeviceStatics>& out) = 0;
    virtual Ref<winrt_abi::IBluetoothLEDeviceStatics2>&
    bluetooth_le_device_statics2(Ref<winrt_abi::IBluetoothLEDeviceStatics2>& out) = 0;
    virtual Ref<winrt_abi::ICryptographicBufferStatics>&
    cryptographic_buffer_statics(Ref<winrt_abi::ICryptographicBufferStatics>& out) = 0;
    virtual Ref<winrt_abi::IDeviceInformationStatics>&
    device_information_statics(Ref<winrt_abi::IDeviceInformationStatics>& out) = 0;
    virtual Ref<winrt_abi::IRadioStatics>& radio_statics(Ref<winrt_abi::IRadioStatics>& out) = 0;
    virtual Ref<winrt_abi::IDataReaderStatics>&
    data_reader_statics(Ref<winrt_abi::IDataReaderStatics>& out) = 0;
};

} // namespace portix
