/*
 * Implements the simulated runtime's entry points on top of one shared table of scripted objects,
 * failures and call counts. Each entry takes runtime_guard_ and passes its stored object to
 * hand_out, which counts the call before choosing the outcome, so calls() reports attempts rather
 * than successes. The advertisement watcher is the one entry built on demand, by a test-supplied
 * maker that runs outside the lock.
 */
#include "tests/winrtsim/FakeWinRTSystem.hpp"

#include "Windows/winrt/WinRTSystem.hpp"

namespace ffbtest::winrt {

namespace winrt = platform::winrt;

// The data reader fake is kept only through its interface, while the buffer fake is also kept as
// its concrete type so buffers() can return it.
FakeWinRTSystem::FakeWinRTSystem()
    : data_reader_statics_(make_fake<FakeDataReaderStatics>().Get()),
      buffers_(make_fake<FakeCryptographicBufferStatics>()) {
    // Assigned in the body because cryptographic_buffer_statics_ is declared before buffers_ and
    // so is initialized first; copying from buffers_ in the initializer list would read an
    // unconstructed member. Both pointers then refer to the same fake.
    cryptographic_buffer_statics_ = buffers_.Get();
}

FakeWinRTSystem::~FakeWinRTSystem() = default;

void FakeWinRTSystem::set_advertisement_watchers(
    std::function<ComPtr<winrt::IBluetoothLEAdvertisementWatcher>()> make) {
    std::lock_guard lock(runtime_guard_);
    make_watcher_ = std::move(make);
}

void FakeWinRTSystem::set_bluetooth_device_statics(ComPtr<winrt::IBluetoothDeviceStatics> statics) {
    std::lock_guard lock(runtime_guard_);
    bluetooth_device_statics_ = std::move(statics);
}

void FakeWinRTSystem::set_bluetooth_le_device_statics(
    ComPtr<winrt::IBluetoothLEDeviceStatics> statics) {
    std::lock_guard lock(runtime_guard_);
    bluetooth_le_device_statics_ = std::move(statics);
}

void FakeWinRTSystem::set_device_information_statics(
    ComPtr<winrt::IDeviceInformationStatics> statics) {
    std::lock_guard lock(runtime_guard_);
    device_information_statics_ = std::move(statics);
}

void FakeWinRTSystem::set_radio_statics(ComPtr<winrt::IRadioStatics> statics) {
    std::lock_guard lock(runtime_guard_);
    radio_statics_ = std::move(statics);
}

void FakeWinRTSystem::set_data_reader_statics(ComPtr<winrt::IDataReaderStatics> statics) {
    std::lock_guard lock(runtime_guard_);
    data_reader_statics_ = std::move(statics);
}

void FakeWinRTSystem::set_cryptographic_buffer_statics(
    ComPtr<winrt::ICryptographicBufferStatics> statics) {
    std::lock_guard lock(runtime_guard_);
    cryptographic_buffer_statics_ = std::move(statics);
}

// Only negative values count as failures in hand_out, so S_OK or any other success code turns the
// failure off.
void FakeWinRTSystem::fail(Entry entry, HRESULT result) {
    std::lock_guard lock(runtime_guard_);
    failures_[static_cast<std::size_t>(entry)] = result;
}

int FakeWinRTSystem::calls(Entry entry) const {
    std::lock_guard lock(runtime_guard_);
    return calls_[static_cast<std::size_t>(entry)];
}

// After this every entry answers "class not registered" (unless a failure is scripted), and
// buffers() returns an empty pointer.
void FakeWinRTSystem::clear() {
    std::lock_guard lock(runtime_guard_);
    make_watcher_ = nullptr;
    bluetooth_device_statics_.Reset();
    bluetooth_le_device_statics_.Reset();
    device_information_statics_.Reset();
    radio_statics_.Reset();
    data_reader_statics_.Reset();
    cryptographic_buffer_statics_.Reset();
    buffers_.Reset();
}

// The caller must hold runtime_guard_. A scripted failure is checked before the object, so it wins
// even when no object is set.
template <class I>
FakeWinRTSystem::Ref<I>& FakeWinRTSystem::hand_out(Entry entry, const ComPtr<I>& object,
                                                   Ref<I>& out) {
    // Emptied first so `out` holds nothing if either check raises.
    out.Reset();
    const auto at = static_cast<std::size_t>(entry);
    ++calls_[at];
    if (failures_[at] < 0) {
        portix::throw_if_failed(failures_[at]);
    }
    if (!object) {
        portix::throw_if_failed(kClassNotRegistered);
    }
    out = object;
    return out;
}

FakeWinRTSystem::Ref<winrt::IBluetoothLEAdvertisementWatcher>&
FakeWinRTSystem::advertisement_watcher(Ref<winrt::IBluetoothLEAdvertisementWatcher>& out) {
    std::function<ComPtr<winrt::IBluetoothLEAdvertisementWatcher>()> make;
    {
        std::lock_guard lock(runtime_guard_);
        // The maker is copied so it can run after the lock is released, even if a concurrent
        // set_advertisement_watchers replaces it.
        make = make_watcher_;
    }
    // Made outside the lock: the maker may script this runtime too.
    ComPtr<winrt::IBluetoothLEAdvertisementWatcher> watcher;
    if (make) {
        watcher = make();
    }
    // Counted only after the maker has run; with no maker set, the empty watcher yields "class not
    // registered".
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::AdvertisementWatcher, watcher, out);
}

FakeWinRTSystem::Ref<winrt::IBluetoothDeviceStatics>&
FakeWinRTSystem::bluetooth_device_statics(Ref<winrt::IBluetoothDeviceStatics>& out) {
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::BluetoothDeviceStatics, bluetooth_device_statics_, out);
}

FakeWinRTSystem::Ref<IInspectable>&
FakeWinRTSystem::bluetooth_le_device_factory(Ref<IInspectable>& out) {
    std::lock_guard lock(runtime_guard_);
    // No object is ever set for this entry, so it always fails, with the scripted HRESULT if there
    // is one or else "class not registered".
    return hand_out(Entry::BluetoothLEDeviceFactory, ComPtr<IInspectable>(), out);
}

FakeWinRTSystem::Ref<winrt::IBluetoothLEDeviceStatics>&
FakeWinRTSystem::bluetooth_le_device_statics(Ref<winrt::IBluetoothLEDeviceStatics>& out) {
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::BluetoothLEDeviceStatics, bluetooth_le_device_statics_, out);
}

FakeWinRTSystem::Ref<winrt::IBluetoothLEDeviceStatics2>&
FakeWinRTSystem::bluetooth_le_device_statics2(Ref<winrt::IBluetoothLEDeviceStatics2>& out) {
    std::lock_guard lock(runtime_guard_);
    // Like the factory, this entry never has an object and always fails, though the call is still
    // counted.
    return hand_out(Entry::BluetoothLEDeviceStatics2, ComPtr<winrt::IBluetoothLEDeviceStatics2>(),
                    out);
}

FakeWinRTSystem::Ref<winrt::ICryptographicBufferStatics>&
FakeWinRTSystem::cryptographic_buffer_statics(Ref<winrt::ICryptographicBufferStatics>& out) {
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::CryptographicBufferStatics, cryptographic_buffer_statics_, out);
}

FakeWinRTSystem::Ref<winrt::IDeviceInformationStatics>&
FakeWinRTSystem::device_information_statics(Ref<winrt::IDeviceInformationStatics>& out) {
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::DeviceInformationStatics, device_information_statics_, out);
}

FakeWinRTSystem::Ref<winrt::IRadioStatics>&
FakeWinRTSystem::radio_statics(Ref<winrt::IRadioStatics>& out) {
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::RadioStatics, radio_statics_, out);
}

FakeWinRTSystem::Ref<winrt::IDataReaderStatics>&
FakeWinRTSystem::data_reader_statics(Ref<winrt::IDataReaderStatics>& out) {
    std::lock_guard lock(runtime_guard_);
    return hand_out(Entry::DataReaderStatics, data_reader_statics_, out);
}

} // namespace ffbtest::winrt
