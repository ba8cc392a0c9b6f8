/*
 * Reaches runtime classes by name through the activation entry points. The advertisement watcher
 * is activated as a new instance and then queried for its interface. Every other method asks the
 * class's activation factory for one statics or factory interface by IID. Each method resets the
 * caller's ComPtr first, fills it and returns it, and a negative HRESULT becomes an exception
 * through throw_if_failed. winrt_system hands out one shared instance.
 */
#include "Windows/winrt/WinRTSystem.hpp"

#include "Windows/winrt/WinRTString.hpp"
#include "core/PortixException.hpp"

namespace portix {

namespace {

using winrt_abi::ComPtr;

// Runtime class names, turned into HSTRINGs only for the length of each activation call.
constexpr const wchar_t* kAdvertisementWatcher =
    L"Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher";
constexpr const wchar_t* kBluetoothDevice = L"Windows.Devices.Bluetooth.BluetoothDevice";
constexpr const wchar_t* kBluetoothLEDevice = L"Windows.Devices.Bluetooth.BluetoothLEDevice";
constexpr const wchar_t* kCryptographicBuffer =
    L"Windows.Security.Cryptography.CryptographicBuffer";
constexpr const wchar_t* kDeviceInformation = L"Windows.Devices.Enumeration.DeviceInformation";
constexpr const wchar_t* kRadio = L"Windows.Devices.Radios.Radio";
constexpr const wchar_t* kDataReader = L"Windows.Storage.Streams.DataReader";

// {C29E8E2F-4E14-4477-AA1B-B8B47E5B7ECE}
constexpr IID kBluetoothLEDeviceFactory = {
    0xC29E8E2F, 0x4E14, 0x4477, {0xAA, 0x1B, 0xB8, 0xB4, 0x7E, 0x5B, 0x7E, 0xCE}};

// The class's factory, asked for `iid`, into `out`.
template <class I>
ComPtr<I>& factory(const wchar_t* class_name, const IID& iid, ComPtr<I>& out) {
    out.Reset();
    HRESULT result;
    {
        // The name's scope ends before throw_if_failed, so the HSTRING is deleted before any
        // exception leaves.
        const WinRTString name(class_name);
        result = winrt_get_activation_factory(
            name.get(), iid, reinterpret_cast<void**>(out.ReleaseAndGetAddressOf()));
    }
    throw_if_failed(result);
    return out;
}

} // namespace

void throw_if_failed(HRESULT result) {
    // Only negative HRESULTs are failures, so S_FALSE and other positive codes pass.
    if (result < 0) {
        // The cast keeps the bit pattern. For example, E_FAIL is reported as 0x80004005.
        throw PortixExceptionFailure("hresult_error", static_cast<std::uint32_t>(result));
    }
}

ComPtr<winrt_abi::IBluetoothLEAdvertisementWatcher>&
WinRTSystem::advertisement_watcher(ComPtr<winrt_abi::IBluetoothLEAdvertisementWatcher>& out) {
    out.Reset();
    ComPtr<IInspectable> instance;
    HRESULT result;
    {
        // Scoped for the same reason as in factory(): the string is deleted before the check can
        // throw.
        const WinRTString name(kAdvertisementWatcher);
        result = winrt_activate_instance(name.get(), instance.ReleaseAndGetAddressOf());
    }
    throw_if_failed(result);
    // As() queries the activated instance for the watcher interface. That failure is raised too.
    throw_if_failed(instance.As(&out));
    return out;
}

ComPtr<winrt_abi::IBluetoothDeviceStatics>&
WinRTSystem::bluetooth_device_statics(ComPtr<winrt_abi::IBluetoothDeviceStatics>& out) {
    return factory(kBluetoothDevice, __uuidof(winrt_abi::IBluetoothDeviceStatics), out);
}

ComPtr<IInspectable>& WinRTSystem::bluetooth_le_device_factory(ComPtr<IInspectable>& out) {
    // The same class name as bluetooth_le_device_statics, asked for a different interface.
    return factory(kBluetoothLEDevice, kBluetoothLEDeviceFactory, out);
}

ComPtr<winrt_abi::IBluetoothLEDeviceStatics>&
WinRTSystem::bluetooth_le_device_statics(ComPtr<winrt_abi::IBluetoothLEDeviceStatics>& out) {
    return factory(kBluetoothLEDevice, __uuidof(winrt_abi::IBluetoothLEDeviceStatics), out);
}

ComPtr<winrt_abi::IBluetoothLEDeviceStatics2>&
WinRTSystem::bluetooth_le_device_statics2(ComPtr<winrt_abi::IBluetoothLEDeviceStatics2>& out) {
    return factory(kBluetoothLEDevice, __uuidof(winrt_abi::IBluetoothLEDeviceStatics2), out);
}

ComPtr<winrt_abi::ICryptographicBufferStatics>&
WinRTSystem::cryptographic_buffer_statics(ComPtr<winrt_abi::ICryptographicBufferStatics>& out) {
    return factory(kCryptographicBuffer, __uuidof(winrt_abi::ICryptographicBufferStatics), out);
}

ComPtr<winrt_abi::IDeviceInformationStatics>&
WinRTSystem::device_information_statics(ComPtr<winrt_abi::IDeviceInformationStatics>& out) {
    return factory(kDeviceInformation, __uuidof(winrt_abi::IDeviceInformationStatics), out);
}

ComPtr<winrt_abi::IRadioStatics>&
WinRTSystem::radio_statics(ComPtr<winrt_abi::IRadioStatics>& out) {
    return factory(kRadio, __uuidof(winrt_abi::IRadioStatics), out);
}

ComPtr<winrt_abi::IDataReaderStatics>&
WinRTSystem::data_reader_statics(ComPtr<winrt_abi::IDataReaderStatics>& out) {
    return factory(kDataReader, __uuidof(winrt_abi::IDataReaderStatics), out);
}

std::shared_ptr<IWinRTSystem> winrt_system() {
    // The function-local static is built once, even when several threads make the first call
    // together.
    static const std::shared_ptr<IWinRTSystem> system = std::make_shared<WinRTSystem>();
    return system;
}

} // namespace portix
