// The radio look-up, the radio's state and what starts and stops with it:
// the device watchers and the advertisement scan.
#include "Windows/winrt/WinRTBluetoothBus.hpp"
#include "Windows/winrt/WinRTSystem.hpp"

#include "Windows/winrt/IWinRTSystem.hpp"
#include "Windows/winrt/WinRTBluetoothDevice.hpp"
#include "Windows/winrt/WinRTEventDelegate.hpp"
#include "Windows/winrt/WinRTFuture.hpp"
#include "core/PortixException.hpp"
#include "core/make_ready_future.hpp"

#include <chrono>
#include <exception>
#include <thread>

namespace portix {

namespace {

namespace rt = platform::winrt;

using RadioView = rt::IVectorView<rt::Radio>;

// The first Bluetooth radio of the view; none when the view cannot be read.
rt::ComPtr<rt::IRadio> first_bluetooth_radio(const rt::ComPtr<RadioView>& radios) {
    UINT32 size = 0;
    if (!radios || FAILED(radios->get_Size(&size))) {
        return {};
    }
    for (UINT32 i = 0; i < size; ++i) {
        rt::ComPtr<rt::IRadio> radio;
        throw_if_failed(radios->GetAt(i, radio.GetAddressOf()));
        if (!radio) {
            continue;
        }
        rt::RadioKind kind{};
        throw_if_failed(radio->get_Kind(&kind));
        if (kind == rt::RadioKind::Bluetooth) {
            return radio;
        }
    }
    return {};
}

} // namespace

std::vector<WinRTBluetoothBus::Ref<rt::IDeviceWatcher>> WinRTBluetoothBus::watchers() {
    std::lock_guard lock(objects_mutex_);
    std::vector<Ref<rt::IDeviceWatcher>> both;
    for (const Watcher* w : {&le_watcher_, &classic_watcher_}) {
        if (w->watcher) {
            both.push_back(w->watcher);
        }
    }
    return both;
}

WinRTBluetoothBus::Ref<rt::IBluetoothLEAdvertisementWatcher> WinRTBluetoothBus::scanner() {
    std::lock_guard lock(objects_mutex_);
    return advertisement_scanner_;
}

WinRTBluetoothBus::RadioPtr WinRTBluetoothBus::radio() {
    std::lock_guard lock(objects_mutex_);
    return radio_;
}

future<WinRTBluetoothBus::RadioPtr> WinRTBluetoothBus::bluetooth_radio_async(const executor& ex) {
    rt::ComPtr<rt::IRadioStatics> statics;
    system_->radio_statics(statics);
    rt::ComPtr<rt::IAsyncOperation<rt::RadioAccessStatus>> access;
    throw_if_failed(statics->RequestAccessAsync(access.GetAddressOf()));
    return winrt_future(std::move(access))
        .via(ex)
        .then(
            [statics, ex](future<rt::RadioAccessStatus> status) -> future<RadioPtr> {
                if (status.get() != rt::RadioAccessStatus::Allowed) {
                    return make_ready_future(RadioPtr());
                }
                rt::ComPtr<rt::IAsyncOperation<RadioView*>> radios;
                throw_if_failed(statics->GetRadiosAsync(radios.GetAddressOf()));
                return winrt_future(std::move(radios))
                    .via(ex)
                    .then(
                        [](future<rt::ComPtr<RadioView>> view) {
                            return first_bluetooth_radio(view.get());
                        },
                        "WinRTBluetoothBus find radio");
            },
            "WinRTBluetoothBus radio access");
}

void WinRTBluetoothBus::keep_radio(future<RadioPtr>& found) {
    if (radio()) {
        found.ignore();
        return;
    }
    RadioPtr radio = found.get();
    if (!radio) {
        return;
    }
    EventRegistrationToken token{};
    radio->add_StateChanged(WinRTEventDelegate<rt::Radio, IInspectable*, WinRTBluetoothBus>::make(
                                gate_, &WinRTBluetoothBus::on_radio_state_changed)
                                .Get(),
                            &token);
    std::lock_guard lock(objects_mutex_);
    radio_ = std::move(radio);
    radio_state_token_ = token;
}

bool WinRTBluetoothBus::radio_is_on(const RadioPtr& radio) {
    if (!radio) {
        return false;
    }
    rt::RadioState state{};
    throw_if_failed(radio->get_State(&state));
    return state == rt::RadioState::On;
}

bool WinRTBluetoothBus::scan_option_on() {
    auto manager = manager_.lock();
    bool on = false;
    return manager && manager->config_get(ConfigItem::BleScan, &on) && on;
}

void WinRTBluetoothBus::set_both_enumerated() {
    {
        std::lock_guard lock(enumeration_mutex_);
        le_enumerated_ = true;
        classic_enumerated_ = true;
    }
    enumeration_condition_.notify_all();
}

void WinRTBluetoothBus::radio_found(future<RadioPtr> found) {
    try {
        keep_radio(found);
        if (!radio_is_on(radio())) {
            set_both_enumerated();
            return;
        }
        start_watching();
    } catch (...) {
        // A failed look-up or a watcher that would not start: nothing would
        // ever end the first enumeration, and devices() would wait for good.
        set_both_enumerated();
        throw;
    }
    // The watchers run and their enumeration ends the first listing's wait,
    // whether the scan starts or not.
    if (scan_option_on()) {
        start_advertisement_scan();
    }
}

void WinRTBluetoothBus::start_watching() {
    radio_off_ = false;
    for (const auto& watcher : watchers()) {
        rt::DeviceWatcherStatus status{};
        throw_if_failed(watcher->get_Status(&status));
        if (status == rt::DeviceWatcherStatus::Created ||
            status == rt::DeviceWatcherStatus::Stopped ||
            status == rt::DeviceWatcherStatus::Aborted) {
            throw_if_failed(watcher->Start());
        }
    }
}

void WinRTBluetoothBus::start_advertisement_scan() {
    const auto watcher = scanner();
    if (!watcher) {
        return;
    }
    throw_if_failed(watcher->put_ScanningMode(rt::BluetoothLEScanningMode::Active));
    throw_if_failed(watcher->Start());
}

void WinRTBluetoothBus::stop_advertisement_scan() {
    const auto watcher = scanner();
    if (!watcher) {
        return;
    }
    watcher->Stop();
    DeviceMap forgotten;
    std::lock_guard lock(advertised_mutex_);
    forgotten.swap(advertised_devices_);
}

void WinRTBluetoothBus::on_radio_off() {
    // A watcher may fail its status read or refuse its stop (one that
    // aborted with the radio since its status was read): the other one is
    // still stopped, and the devices still go and the first listing still
    // answers, before the first failure is raised.
    std::exception_ptr first_failure;
    for (const auto& watcher : watchers()) {
        try {
            rt::DeviceWatcherStatus status{};
            throw_if_failed(watcher->get_Status(&status));
            if (status == rt::DeviceWatcherStatus::Started ||
                status == rt::DeviceWatcherStatus::EnumerationCompleted) {
                throw_if_failed(watcher->Stop());
            }
        } catch (...) {
            if (!first_failure) {
                first_failure = std::current_exception();
            }
        }
    }
    {
        DeviceMap unplugged;
        std::lock_guard lock(device_map_mutex_);
        radio_off_ = true;
        for (const auto& [key, device] : device_map_) {
            std::shared_ptr<IHardwareDevice> announced = device;
            notify([announced](IIHardwareBus::PlugUnplug* s) { s->onUnplug(announced); },
                   kUnplugLabel);
        }
        unplugged.swap(device_map_);
    }
    // A stopped watcher never finishes its enumeration: the first listing
    // answers now, with no device of a radio that is off.
    set_both_enumerated();
    if (first_failure) {
        std::rethrow_exception(first_failure);
    }
}

HRESULT WinRTBluetoothBus::on_radio_state_changed(rt::IRadio* sender, IInspectable* /*args*/) {
    try {
        if (radio_is_on(RadioPtr(sender))) {
            // The stack needs a moment after the radio comes on before its
            // watchers start.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            start_watching();
            if (scan_option_on()) {
                start_advertisement_scan();
            }
        } else {
            on_radio_off();
        }
    } catch (const std::exception&) {
        // The change stays partly applied; the runtime hears nothing of it.
    }
    return S_OK;
}

} // namespace portix
