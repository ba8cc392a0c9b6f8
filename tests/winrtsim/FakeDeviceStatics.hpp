#pragma once

#include "Windows/winrt/WinRTFuture.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTBluetooth.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace ffbtest::winrt {

// A device factory of the simulated runtime: the devices in range, by
// address. An address nobody answers to gives a null device, as the runtime
// does for a device it does not know. `Statics` is the factory's interface,
// `RuntimeClass` the class its operations give, `Device` that class's
// interface and `Fake` the fake device kept.
template <class Statics, class RuntimeClass, class Device, class Fake>
class FakeDeviceStatics : public FakeObject<Statics> {
public:
    void add(ComPtr<Fake> device) {
        std::lock_guard lock(devices_mutex_);
        const std::uint64_t address = device->address();
        devices_[address] = std::move(device);
    }
    void remove(std::uint64_t address) {
        ComPtr<Fake> gone;
        std::lock_guard lock(devices_mutex_);
        const auto at = devices_.find(address);
        if (at != devices_.end()) {
            gone = std::move(at->second);
            devices_.erase(at);
        }
    }
    int lookups() const {
        std::lock_guard lock(devices_mutex_);
        return lookups_;
    }

    HRESULT STDMETHODCALLTYPE
    FromIdAsync(HSTRING, platform::winrt::IAsyncOperation<RuntimeClass>**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE FromBluetoothAddressAsync(
        UINT64 address, platform::winrt::IAsyncOperation<RuntimeClass>** operation) override {
        this->note_call("FromBluetoothAddressAsync");
        ComPtr<Device> device;
        {
            std::lock_guard lock(devices_mutex_);
            ++lookups_;
            const auto at = devices_.find(address);
            if (at != devices_.end()) {
                device = at->second;
            }
        }
        *operation = completed_operation<RuntimeClass>(std::move(device)).Detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING*) override { return E_NOTIMPL; }

protected:
    void on_final_release() override {
        std::map<std::uint64_t, ComPtr<Fake>> gone;
        std::lock_guard lock(devices_mutex_);
        gone.swap(devices_);
    }

private:
    mutable std::mutex devices_mutex_; // guards devices_ and lookups_
    std::map<std::uint64_t, ComPtr<Fake>> devices_;
    int lookups_ = 0;
};

} // namespace ffbtest::winrt
