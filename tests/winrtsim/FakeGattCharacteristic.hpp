#pragma once

#include "Windows/winrt/WinRTFuture.hpp"
#include "tests/sim/SimTypes.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace ffbtest::winrt {

// A GATT characteristic of a simulated LE device. Reads answer a settable
// value; writes are recorded and handed to a writer (the report channel of
// a simulated VXP device); the client configuration descriptor follows what
// is written to it, and notify raises ValueChanged on the registered
// handlers while notifications are on. Operations complete at once with the
// settable statuses, unless writes are held.
class FakeGattCharacteristic final
    : public FakeObject<platform::winrt::IGattCharacteristic, platform::winrt::IGattCharacteristic3,
                        platform::winrt::IClosable> {
public:
    using Status = platform::winrt::GattCommunicationStatus;
    using Configuration = platform::winrt::GattClientCharacteristicConfigurationDescriptorValue;
    using ValueHandler =
        platform::winrt::ITypedEventHandler<platform::winrt::GattCharacteristic,
                                            platform::winrt::GattValueChangedEventArgs>;
    using WriteOperation = platform::winrt::IAsyncOperation<Status>;

    explicit FakeGattCharacteristic(GUID uuid);

    // ---- settings ----
    void set_read(Bytes value, Status status = Status::Success);
    void set_descriptor_status(Status status);
    void set_write_status(Status status);
    // Called with each written value, outside the fake's lock.
    void set_writer(std::function<void(const Bytes&)> writer);
    // Held writes stay pending until release_writes completes them with the
    // write status, or fail_writes ends them with an error.
    void hold_writes(bool hold);
    void release_writes();
    void fail_writes();
    // Held descriptor writes stay pending until released (with the
    // descriptor status).
    void hold_descriptor_writes(bool hold);
    void release_descriptor_writes();

    // ---- the device's side ----
    // ValueChanged with `value` to every registered handler when
    // notifications are on. False when nobody was told.
    bool notify(const Bytes& value);
    // The registered handlers, for a delivery the runtime had started
    // before a handler was removed.
    std::vector<platform::winrt::ComPtr<ValueHandler>> handlers() const;

    // ---- record ----
    std::vector<Bytes> writes() const;
    std::vector<Configuration> descriptor_writes() const;
    Configuration configuration() const;
    std::size_t handler_count() const;
    int reads() const;
    int closes() const;

    // ---- IGattCharacteristic ----
    HRESULT STDMETHODCALLTYPE
    GetDescriptors(GUID, platform::winrt::IVectorView<platform::winrt::GattDescriptor>**) override;
    HRESULT STDMETHODCALLTYPE
    get_CharacteristicProperties(platform::winrt::GattCharacteristicProperties* value) override;
    HRESULT STDMETHODCALLTYPE get_ProtectionLevel(platform::winrt::GattProtectionLevel*) override;
    HRESULT STDMETHODCALLTYPE put_ProtectionLevel(platform::winrt::GattProtectionLevel) override;
    HRESULT STDMETHODCALLTYPE get_UserDescription(HSTRING*) override;
    HRESULT STDMETHODCALLTYPE get_Uuid(GUID* uuid) override;
    HRESULT STDMETHODCALLTYPE get_AttributeHandle(UINT16*) override;
    HRESULT STDMETHODCALLTYPE get_PresentationFormats(IInspectable**) override;
    HRESULT STDMETHODCALLTYPE ReadValueAsync(
        platform::winrt::IAsyncOperation<platform::winrt::GattReadResult>** operation) override;
    HRESULT STDMETHODCALLTYPE ReadValueWithCacheModeAsync(
        platform::winrt::BluetoothCacheMode,
        platform::winrt::IAsyncOperation<platform::winrt::GattReadResult>** operation) override;
    HRESULT STDMETHODCALLTYPE WriteValueAsync(platform::winrt::IBuffer*, WriteOperation**) override;
    HRESULT STDMETHODCALLTYPE WriteValueWithOptionAsync(platform::winrt::IBuffer* value,
                                                        platform::winrt::GattWriteOption option,
                                                        WriteOperation** operation) override;
    HRESULT STDMETHODCALLTYPE
    ReadClientCharacteristicConfigurationDescriptorAsync(IInspectable**) override;
    HRESULT STDMETHODCALLTYPE
    WriteClientCharacteristicConfigurationDescriptorAsync(Configuration, WriteOperation**) override;
    HRESULT STDMETHODCALLTYPE add_ValueChanged(ValueHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ValueChanged(EventRegistrationToken token) override;

    // ---- IGattCharacteristic3 ----
    HRESULT STDMETHODCALLTYPE GetDescriptorsAsync(IInspectable**) override;
    HRESULT STDMETHODCALLTYPE GetDescriptorsWithCacheModeAsync(platform::winrt::BluetoothCacheMode,
                                                               IInspectable**) override;
    HRESULT STDMETHODCALLTYPE GetDescriptorsForUuidAsync(GUID, IInspectable**) override;
    HRESULT STDMETHODCALLTYPE GetDescriptorsForUuidWithCacheModeAsync(
        GUID, platform::winrt::BluetoothCacheMode, IInspectable**) override;
    HRESULT STDMETHODCALLTYPE WriteValueWithResultAsync(
        platform::winrt::IBuffer*,
        platform::winrt::IAsyncOperation<platform::winrt::GattWriteResult>**) override;
    HRESULT STDMETHODCALLTYPE WriteValueWithResultAndOptionAsync(
        platform::winrt::IBuffer*, platform::winrt::GattWriteOption,
        platform::winrt::IAsyncOperation<platform::winrt::GattWriteResult>**) override;
    HRESULT STDMETHODCALLTYPE WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        Configuration value,
        platform::winrt::IAsyncOperation<platform::winrt::GattWriteResult>** operation) override;

    // ---- IClosable ----
    HRESULT STDMETHODCALLTYPE Close() override;

protected:
    void on_final_release() override;

private:
    const GUID uuid_;
    mutable std::mutex state_mutex_; // guards everything below
    Bytes read_value_;
    Status read_status_ = Status::Success;
    Status descriptor_status_ = Status::Success;
    Status write_status_ = Status::Success;
    std::function<void(const Bytes&)> writer_;
    bool hold_writes_ = false;
    std::vector<platform::winrt::ComPtr<FakeAsyncOperation<Status>>> held_;
    bool hold_descriptor_writes_ = false;
    std::vector<platform::winrt::ComPtr<FakeAsyncOperation<platform::winrt::GattWriteResult>>>
        held_descriptor_writes_;
    std::vector<std::pair<std::int64_t, platform::winrt::ComPtr<ValueHandler>>> handlers_;
    std::int64_t next_token_ = 1;
    std::vector<Bytes> writes_;
    std::vector<Configuration> descriptor_writes_;
    Configuration configuration_ = Configuration::None;
    int reads_ = 0;
    int closes_ = 0;
};

} // namespace ffbtest::winrt
