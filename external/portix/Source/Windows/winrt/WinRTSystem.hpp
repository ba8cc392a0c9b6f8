#pragma once
// The runtime table over the real Windows Runtime.
#include "Windows/winrt/IWinRTSystem.hpp"

#include <memory>

namespace portix {

// Asks the runtime at every call (no cache); stateless, so any thread may
// call it at any time. Failures raise PortixExceptionFailure "hresult_error".
class WinRTSystem final : public IWinRTSystem {
public:
    Ref<winrt_abi::IBluetoothLEAdvertisementWatcher>&
    advertisement_watcher(Ref<winrt_abi::IBluetoothLEAdvertisementWatcher>& out) override;
    Ref<winrt_abi::IBluetoothDeviceStatics>&
    bluetooth_device_statics(Ref<winrt_abi::IBluetoothDeviceStatics>& out) override;
    Ref<IInspectable>& bluetooth_le_device_factory(Ref<IInspectable>& out) override;
    Ref<winrt_abi::IBluetoothLEDeviceStatics>&
    bluetooth_le_device_statics(Ref<winrt_abi::IBluetoothLEDeviceStatics>& out) override;
    Ref<winrt_abi::IBluetoothLEDeviceStatics2>&
    bluetooth_le_device_statics2(Ref<winrt_abi::IBluetoothLEDeviceStatics2>& out) override;
    Ref<winrt_abi::ICryptographicBufferStatics>&
    cryptographic_buffer_statics(Ref<winrt_abi::ICryptographicBufferStatics>& out) override;
    Ref<winrt_abi::IDeviceInformationStatics>&
    device_information_statics(Ref<winrt_abi::IDeviceInformationStatics>& out) override;
    Ref<winrt_abi::IRadioStatics>& radio_statics(Ref<winrt_abi::IRadioStatics>& out) override;
    Ref<winrt_abi::IDataReaderStatics>&
    data_reader_statics(Ref<winrt_abi::IDataReaderStatics>& out) override;
};

// The process-wide WinRTSystem, made on the first call; every call answers a
// new shared reference to the same object.
std::shared_ptr<IWinRTSystem> winrt_system();

// Raises PortixExceptionFailure "hresult_error" with `result` as the system
// error number when `result` is negative.
void throw_if_failed(HRESULT result);

} // namespace portix
