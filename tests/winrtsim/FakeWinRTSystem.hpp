#pragma once
// The simulated Windows Runtime behind portix::IWinRTSystem. Buffers and
// data readers are simulated from the start; every other class answers
// "class not registered" until the test (or a helper that builds radios,
// watchers or devices on this base) gives it an object. Each entry can be
// made to fail with a chosen HRESULT, and calls are counted.
#include "Windows/winrt/IWinRTSystem.hpp"
#include "tests/winrtsim/FakeCryptographicBufferStatics.hpp"
#include "tests/winrtsim/FakeDataReaderStatics.hpp"

#include <array>
#include <functional>
#include <mutex>

namespace ffbtest::winrt {

// REGDB_E_CLASSNOTREG: what the runtime answers for a class it lacks.
inline constexpr HRESULT kClassNotRegistered = static_cast<HRESULT>(0x80040154);

class FakeWinRTSystem : public portix::IWinRTSystem {
public:
    enum class Entry {
        AdvertisementWatcher,
        BluetoothDeviceStatics,
        BluetoothLEDeviceFactory,
        BluetoothLEDeviceStatics,
        BluetoothLEDeviceStatics2,
        CryptographicBufferStatics,
        DeviceInformationStatics,
        RadioStatics,
        DataReaderStatics,
    };

    FakeWinRTSystem();
    ~FakeWinRTSystem() override;

    // ---- script ----
    // Called for every advertisement_watcher call; each call should make a
    // new watcher.
    void set_advertisement_watchers(
        std::function<ComPtr<platform::winrt::IBluetoothLEAdvertisementWatcher>()> make);
    void set_bluetooth_device_statics(ComPtr<platform::winrt::IBluetoothDeviceStatics> statics);
    void
    set_bluetooth_le_device_statics(ComPtr<platform::winrt::IBluetoothLEDeviceStatics> statics);
    void set_device_information_statics(ComPtr<platform::winrt::IDeviceInformationStatics> statics);
    void set_radio_statics(ComPtr<platform::winrt::IRadioStatics> statics);
    void set_data_reader_statics(ComPtr<platform::winrt::IDataReaderStatics> statics);
    void
    set_cryptographic_buffer_statics(ComPtr<platform::winrt::ICryptographicBufferStatics> statics);
    // The entry fails with `result` from now on (S_OK: works again).
    void fail(Entry entry, HRESULT result);
    int calls(Entry entry) const;
    // The simulated buffer factory (every write buffer made through it).
    ComPtr<FakeCryptographicBufferStatics> buffers() const { return buffers_; }
    // Drops every object the runtime holds (before a ledger check).
    void clear();

    // ---- IWinRTSystem ----
    Ref<platform::winrt::IBluetoothLEAdvertisementWatcher>&
    advertisement_watcher(Ref<platform::winrt::IBluetoothLEAdvertisementWatcher>& out) override;
    Ref<platform::winrt::IBluetoothDeviceStatics>&
    bluetooth_device_statics(Ref<platform::winrt::IBluetoothDeviceStatics>& out) override;
    Ref<IInspectable>& bluetooth_le_device_factory(Ref<IInspectable>& out) override;
    Ref<platform::winrt::IBluetoothLEDeviceStatics>&
    bluetooth_le_device_statics(Ref<platform::winrt::IBluetoothLEDeviceStatics>& out) override;
    Ref<platform::winrt::IBluetoothLEDeviceStatics2>&
    bluetooth_le_device_statics2(Ref<platform::winrt::IBluetoothLEDeviceStatics2>& out) override;
    Ref<platform::winrt::ICryptographicBufferStatics>&
    cryptographic_buffer_statics(Ref<platform::winrt::ICryptographicBufferStatics>& out) override;
    Ref<platform::winrt::IDeviceInformationStatics>&
    device_information_statics(Ref<platform::winrt::IDeviceInformationStatics>& out) override;
    Ref<platform::winrt::IRadioStatics>&
    radio_statics(Ref<platform::winrt::IRadioStatics>& out) override;
    Ref<platform::winrt::IDataReaderStatics>&
    data_reader_statics(Ref<platform::winrt::IDataReaderStatics>& out) override;

private:
    static constexpr std::size_t kEntries = 9;

    // Counts the call, raises the scripted failure or "class not
    // registered" for a missing object, else hands out a new reference.
    template <class I>
    Ref<I>& hand_out(Entry entry, const ComPtr<I>& object, Ref<I>& out);

    // Guards everything below.
    mutable std::mutex runtime_guard_;
    std::function<ComPtr<platform::winrt::IBluetoothLEAdvertisementWatcher>()> make_watcher_;
    ComPtr<platform::winrt::IBluetoothDeviceStatics> bluetooth_device_statics_;
    ComPtr<platform::winrt::IBluetoothLEDeviceStatics> bluetooth_le_device_statics_;
    ComPtr<platform::winrt::IDeviceInformationStatics> device_information_statics_;
    ComPtr<platform::winrt::IRadioStatics> radio_statics_;
    ComPtr<platform::winrt::IDataReaderStatics> data_reader_statics_;
    ComPtr<platform::winrt::ICryptographicBufferStatics> cryptographic_buffer_statics_;
    ComPtr<FakeCryptographicBufferStatics> buffers_;
    std::array<HRESULT, kEntries> failures_{};
    std::array<int, kEntries> calls_{};
};

} // namespace ffbtest::winrt
