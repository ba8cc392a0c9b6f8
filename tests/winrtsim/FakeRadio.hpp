#pragma once
// The machine's radios: a radio whose state the test switches (raising
// StateChanged), and the radio factory whose access request and radio list
// complete at once or when the test says.
#include "Windows/winrt/WinRTFuture.hpp"
#include "platform/WinRTBluetooth.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"
#include "tests/winrtsim/FakeEventSource.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace ffbtest::winrt {

class FakeRadio final : public FakeObject<platform::winrt::IRadio> {
public:
    using StateHandler = platform::winrt::ITypedEventHandler<platform::winrt::Radio, IInspectable*>;

    explicit FakeRadio(platform::winrt::RadioKind kind = platform::winrt::RadioKind::Bluetooth,
                       platform::winrt::RadioState state = platform::winrt::RadioState::On)
        : kind_(kind), state_(state) {}

    // Switches the state and raises StateChanged on the calling thread.
    void switch_to(platform::winrt::RadioState state);
    std::size_t state_handlers() const { return state_changed_.count(); }
    // Runs `hook` on the registering thread at the start of every
    // add_StateChanged (to hold a registration at a chosen moment).
    void set_registration_hook(std::function<void()> hook);
    // Makes get_State fail with `result` (S_OK: answers again).
    void fail_state(HRESULT result) { state_failure_ = result; }

    HRESULT STDMETHODCALLTYPE
    SetStateAsync(platform::winrt::RadioState,
                  platform::winrt::IAsyncOperation<platform::winrt::RadioAccessStatus>**) override;
    HRESULT STDMETHODCALLTYPE add_StateChanged(StateHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE get_State(platform::winrt::RadioState* state) override;
    HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) override;
    HRESULT STDMETHODCALLTYPE get_Kind(platform::winrt::RadioKind* kind) override;

protected:
    void on_final_release() override { state_changed_.clear(); }

private:
    const platform::winrt::RadioKind kind_;
    std::atomic<platform::winrt::RadioState> state_;
    std::atomic<HRESULT> state_failure_{S_OK};
    FakeEventSource<StateHandler> state_changed_;
    std::mutex hook_guard_; // guards hook_
    std::function<void()> hook_;
};

class FakeRadioStatics final : public FakeObject<platform::winrt::IRadioStatics> {
public:
    using AccessOperation = FakeAsyncOperation<platform::winrt::RadioAccessStatus>;
    using RadioList = platform::winrt::IVectorView<platform::winrt::Radio>;
    using RadiosOperation = FakeAsyncOperation<RadioList*>;

    explicit FakeRadioStatics(
        std::vector<ComPtr<FakeRadio>> radios = {},
        platform::winrt::RadioAccessStatus access = platform::winrt::RadioAccessStatus::Allowed)
        : radios_(std::move(radios)), access_(access) {}

    // From now on access requests stay pending until complete_access.
    void hold_access(bool hold);
    // Completes the oldest pending access request with the scripted status;
    // false when none is pending.
    bool complete_access();
    // Ends the oldest pending access request with Error; false when none is
    // pending.
    bool fail_access(HRESULT error);
    std::size_t pending_access() const;
    int access_requests() const { return access_requests_; }
    int radio_requests() const { return radio_requests_; }

    HRESULT STDMETHODCALLTYPE
    GetRadiosAsync(platform::winrt::IAsyncOperation<RadioList*>**) override;
    HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING* selector) override;
    HRESULT STDMETHODCALLTYPE
    FromIdAsync(HSTRING, platform::winrt::IAsyncOperation<platform::winrt::Radio>**) override;
    HRESULT STDMETHODCALLTYPE RequestAccessAsync(
        platform::winrt::IAsyncOperation<platform::winrt::RadioAccessStatus>** operation) override;

protected:
    void on_final_release() override;

private:
    mutable std::mutex radios_guard_; // guards the members below
    std::vector<ComPtr<FakeRadio>> radios_;
    platform::winrt::RadioAccessStatus access_;
    bool hold_ = false;
    std::vector<ComPtr<AccessOperation>> pending_;
    std::atomic<int> access_requests_{0};
    std::atomic<int> radio_requests_{0};
};

} // namespace ffbtest::winrt
