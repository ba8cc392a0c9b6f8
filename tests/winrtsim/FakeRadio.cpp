/*
 * Implements the scripted radio and radio factory that replace the runtime's radio API in tests. A
 * test drives FakeRadio through switch_to and fail_state, and FakeRadioStatics through
 * hold_access, complete_access and fail_access. Held access operations wait in a queue guarded by
 * radios_guard_ and are answered oldest first. Completions, hooks and releases run with no lock
 * held, so callbacks may call back into these objects.
 */
#include "tests/winrtsim/FakeRadio.hpp"

#include "tests/winrtsim/FakeVectorView.hpp"

namespace ffbtest::winrt {

namespace rt = platform::winrt;

void FakeRadio::switch_to(rt::RadioState state) {
    state_ = state;
    // The state is stored before the event is raised, so a handler that calls get_State sees the
    // new value; the sender is this radio and the args are null.
    state_changed_.raise(static_cast<rt::IRadio*>(this), static_cast<IInspectable*>(nullptr));
}

HRESULT
FakeRadio::SetStateAsync(rt::RadioState, rt::IAsyncOperation<rt::RadioAccessStatus>**) {
    return E_NOTIMPL;
}

void FakeRadio::set_registration_hook(std::function<void()> hook) {
    std::lock_guard lock(hook_guard_);
    hook_ = std::move(hook);
}

// The hook is copied under hook_guard_ and run outside it, so a hook that blocks to hold this
// registration does not stop another thread from replacing the hook. The handler is added only
// after the hook returns.
HRESULT FakeRadio::add_StateChanged(StateHandler* handler, EventRegistrationToken* token) {
    note_call("add_StateChanged");
    std::function<void()> hook;
    {
        std::lock_guard lock(hook_guard_);
        hook = hook_;
    }
    if (hook) {
        hook();
    }
    return state_changed_.add(handler, token);
}

HRESULT FakeRadio::remove_StateChanged(EventRegistrationToken token) {
    note_call("remove_StateChanged");
    return state_changed_.remove(token);
}

HRESULT FakeRadio::get_State(rt::RadioState* state) {
    note_call("get_State");
    if (state == nullptr) {
        return E_POINTER;
    }
    // Only a failing (negative) HRESULT is returned; S_OK and other success codes fall through to
    // a normal answer.
    if (state_failure_ < 0) {
        return state_failure_;
    }
    *state = state_;
    return S_OK;
}

// Unlike the other getters, this one records no call; each call hands out a new string that the
// caller must delete.
HRESULT FakeRadio::get_Name(HSTRING* name) {
    if (name == nullptr) {
        return E_POINTER;
    }
    *name = portix::WinRTString(L"Bluetooth").release();
    return S_OK;
}

HRESULT FakeRadio::get_Kind(rt::RadioKind* kind) {
    note_call("get_Kind");
    if (kind == nullptr) {
        return E_POINTER;
    }
    *kind = kind_;
    return S_OK;
}

void FakeRadioStatics::hold_access(bool hold) {
    std::lock_guard lock(radios_guard_);
    hold_ = hold;
}

bool FakeRadioStatics::complete_access() {
    ComPtr<AccessOperation> oldest;
    rt::RadioAccessStatus access{};
    {
        std::lock_guard lock(radios_guard_);
        if (pending_.empty()) {
            return false;
        }
        // The front of the queue is the oldest request. It is taken out and the status is read
        // under the lock, but it is completed after the lock is dropped. Otherwise a completion
        // handler that calls back into this object would deadlock on the non-recursive mutex.
        oldest = std::move(pending_.front());
        pending_.erase(pending_.begin());
        access = access_;
    }
    oldest->complete(access);
    return true;
}

bool FakeRadioStatics::fail_access(HRESULT error) {
    ComPtr<AccessOperation> oldest;
    {
        std::lock_guard lock(radios_guard_);
        if (pending_.empty()) {
            return false;
        }
        oldest = std::move(pending_.front());
        pending_.erase(pending_.begin());
    }
    oldest->fail(error);
    return true;
}

std::size_t FakeRadioStatics::pending_access() const {
    std::lock_guard lock(radios_guard_);
    return pending_.size();
}

HRESULT
FakeRadioStatics::GetRadiosAsync(rt::IAsyncOperation<RadioList*>** operation) {
    note_call("GetRadiosAsync");
    if (operation == nullptr) {
        return E_POINTER;
    }
    ++radio_requests_;
    std::vector<ComPtr<rt::IRadio>> radios;
    {
        std::lock_guard lock(radios_guard_);
        for (const auto& radio : radios_) {
            radios.emplace_back(radio.Get());
        }
    }
    auto made = make_fake<RadiosOperation>();
    ComPtr<RadioList> view = make_fake<FakeVectorView<rt::Radio>>(std::move(radios));
    // The radio list is a snapshot copied under the lock, and the operation is completed before it
    // is handed out, so the caller receives it already done.
    made->complete(view);
    *operation = made.Detach();
    return S_OK;
}

HRESULT FakeRadioStatics::GetDeviceSelector(HSTRING*) {
    return E_NOTIMPL;
}

HRESULT FakeRadioStatics::FromIdAsync(HSTRING, rt::IAsyncOperation<rt::Radio>**) {
    return E_NOTIMPL;
}

HRESULT
FakeRadioStatics::RequestAccessAsync(rt::IAsyncOperation<rt::RadioAccessStatus>** operation) {
    note_call("RequestAccessAsync");
    if (operation == nullptr) {
        return E_POINTER;
    }
    ++access_requests_;
    auto made = make_fake<AccessOperation>();
    {
        std::lock_guard lock(radios_guard_);
        if (hold_) {
            pending_.push_back(made);
            *operation = made.Detach();
            return S_OK;
        }
    }
    made->complete(access_);
    *operation = made.Detach();
    return S_OK;
}

void FakeRadioStatics::on_final_release() {
    std::vector<ComPtr<FakeRadio>> radios;
    std::vector<ComPtr<AccessOperation>> pending;
    // The lock is declared after the two locals, so it is released first; the swapped-out radios
    // and operations are then destroyed with no lock held.
    std::lock_guard lock(radios_guard_);
    radios.swap(radios_);
    pending.swap(pending_);
}

} // namespace ffbtest::winrt
