/*
 * Drives a fake classic device's connection status from the test and delivers
 * ConnectionStatusChanged to registered handlers. connect and disconnect set the status under
 * state_mutex_, then raise invokes a snapshot of the handlers with the lock released. add and
 * remove keep token and handler pairs, Close only counts, and final release drops the handlers.
 */
#include "tests/winrtsim/FakeBluetoothClassicDevice.hpp"

namespace ffbtest::winrt {

namespace rt = platform::winrt;

void FakeBluetoothClassicDevice::connect() {
    {
        std::lock_guard lock(state_mutex_);
        status_ = rt::BluetoothConnectionStatus::Connected;
    }
    // Raised even when the status did not change, so connecting twice calls each handler twice.
    raise();
}

void FakeBluetoothClassicDevice::disconnect() {
    {
        std::lock_guard lock(state_mutex_);
        status_ = rt::BluetoothConnectionStatus::Disconnected;
    }
    raise();
}

void FakeBluetoothClassicDevice::raise() {
    std::vector<std::pair<std::int64_t, ComPtr<StatusHandler>>> targets;
    {
        std::lock_guard lock(state_mutex_);
        // The copy keeps each handler alive and lets a handler register, unregister or read the
        // status without deadlocking on the non-recursive mutex.
        targets = handlers_;
    }
    for (const auto& entry : targets) {
        entry.second->Invoke(this, nullptr);
    }
}

std::size_t FakeBluetoothClassicDevice::status_handlers() const {
    std::lock_guard lock(state_mutex_);
    return handlers_.size();
}

int FakeBluetoothClassicDevice::closes() const {
    std::lock_guard lock(state_mutex_);
    return closes_;
}

HRESULT FakeBluetoothClassicDevice::get_ConnectionStatus(rt::BluetoothConnectionStatus* status) {
    note_call("get_ConnectionStatus");
    std::lock_guard lock(state_mutex_);
    *status = status_;
    return S_OK;
}

HRESULT FakeBluetoothClassicDevice::add_ConnectionStatusChanged(StatusHandler* handler,
                                                                EventRegistrationToken* token) {
    std::lock_guard lock(state_mutex_);
    token->value = next_token_++;
    handlers_.emplace_back(token->value, handler);
    return S_OK;
}

HRESULT FakeBluetoothClassicDevice::remove_ConnectionStatusChanged(EventRegistrationToken token) {
    std::lock_guard lock(state_mutex_);
    // An unknown token matches nothing and the call still returns S_OK.
    std::erase_if(handlers_, [&](const auto& e) { return e.first == token.value; });
    return S_OK;
}

HRESULT FakeBluetoothClassicDevice::Close() {
    std::lock_guard lock(state_mutex_);
    ++closes_;
    return S_OK;
}

void FakeBluetoothClassicDevice::on_final_release() {
    std::lock_guard lock(state_mutex_);
    handlers_.clear();
}

} // namespace ffbtest::winrt
