/*
 * Implements a test double for a GATT characteristic. Setters choose the read value, the statuses
 * and a writer callback, and the runtime-facing methods record each call. Those methods return
 * operations that are either already complete or parked until release_writes, fail_writes or
 * release_descriptor_writes finishes them. Every method copies what it needs under state_mutex_
 * and then completes operations, invokes handlers or calls the writer after the lock is dropped,
 * so a callback can call back into the fake. A successful descriptor write sets the configuration
 * that notify checks, and on_final_release drops the held operations, the handlers and the writer.
 */
#include "tests/winrtsim/FakeGattCharacteristic.hpp"

#include "tests/winrtsim/FakeBuffer.hpp"
#include "tests/winrtsim/FakeGattReadResult.hpp"
#include "tests/winrtsim/FakeGattValueChangedEventArgs.hpp"
#include "tests/winrtsim/FakeGattWriteResult.hpp"

#include <algorithm>
#include <utility>

namespace ffbtest::winrt {

namespace rt = platform::winrt;

namespace {

// The bytes of a buffer up to its length.
Bytes bytes_of(rt::IBuffer* buffer) {
    ComPtr<rt::IBufferByteAccess> access;
    UINT32 length = 0;
    BYTE* bytes = nullptr;
    // If the interface query, the length or the byte pointer fails, the value is empty, so a write
    // from an unreadable buffer is recorded as zero bytes rather than rejected.
    if (FAILED(buffer->QueryInterface(__uuidof(rt::IBufferByteAccess),
                                      reinterpret_cast<void**>(access.GetAddressOf()))) ||
        FAILED(buffer->get_Length(&length)) || FAILED(access->Buffer(&bytes))) {
        return {};
    }
    // The bytes are copied, so the result stays valid after the caller releases the buffer.
    return Bytes(bytes, bytes + length);
}

} // namespace

FakeGattCharacteristic::FakeGattCharacteristic(GUID uuid) : uuid_(uuid) {}

void FakeGattCharacteristic::set_read(Bytes value, Status status) {
    std::lock_guard lock(state_mutex_);
    read_value_ = std::move(value);
    read_status_ = status;
}

void FakeGattCharacteristic::set_descriptor_status(Status status) {
    std::lock_guard lock(state_mutex_);
    descriptor_status_ = status;
}

void FakeGattCharacteristic::set_write_status(Status status) {
    std::lock_guard lock(state_mutex_);
    write_status_ = status;
}

void FakeGattCharacteristic::set_writer(std::function<void(const Bytes&)> writer) {
    std::lock_guard lock(state_mutex_);
    writer_ = std::move(writer);
}

void FakeGattCharacteristic::hold_writes(bool hold) {
    std::lock_guard lock(state_mutex_);
    hold_writes_ = hold;
}

void FakeGattCharacteristic::release_writes() {
    // The held list is swapped out under the lock and completed outside it. A completion handler
    // can then issue new writes without deadlocking, and any write held meanwhile goes into the
    // fresh list.
    std::vector<rt::ComPtr<FakeAsyncOperation<Status>>> held;
    Status status{};
    {
        std::lock_guard lock(state_mutex_);
        held.swap(held_);
        // The status is read at release time, not at write time: hold, write, then
        // set_write_status to a failure, and release completes that write with the failure.
        status = write_status_;
    }
    for (auto& operation : held) {
        operation->complete(status);
    }
}

// Ends every held write with E_FAIL whatever the write status is; like release_writes, it
// completes outside the lock.
void FakeGattCharacteristic::fail_writes() {
    std::vector<rt::ComPtr<FakeAsyncOperation<Status>>> held;
    {
        std::lock_guard lock(state_mutex_);
        held.swap(held_);
    }
    for (auto& operation : held) {
        operation->fail(E_FAIL);
    }
}

void FakeGattCharacteristic::hold_descriptor_writes(bool hold) {
    std::lock_guard lock(state_mutex_);
    hold_descriptor_writes_ = hold;
}

void FakeGattCharacteristic::release_descriptor_writes() {
    std::vector<ComPtr<FakeAsyncOperation<rt::GattWriteResult>>> held;
    Status status{};
    {
        std::lock_guard lock(state_mutex_);
        held.swap(held_descriptor_writes_);
        // configuration_ was already updated when each write was made, so changing the descriptor
        // status before release changes only the reported result, not the configuration.
        status = descriptor_status_;
    }
    for (auto& operation : held) {
        operation->complete(make_fake<FakeGattWriteResult>(status));
    }
}

bool FakeGattCharacteristic::notify(const Bytes& value) {
    std::vector<rt::ComPtr<ValueHandler>> targets;
    {
        std::lock_guard lock(state_mutex_);
        // Nothing is raised unless the last successful descriptor write chose Notify, even when
        // handlers are registered.
        if (configuration_ != Configuration::Notify) {
            return false;
        }
        for (const auto& [token, handler] : handlers_) {
            targets.push_back(handler);
        }
    }
    if (targets.empty()) {
        return false;
    }
    // One event-args object wraps a single buffer copy of value and is shared by every handler in
    // this delivery.
    auto args = make_fake<FakeGattValueChangedEventArgs>(make_buffer(value));
    for (const auto& handler : targets) {
        // Handlers run outside the lock, and targets holds its own references, so a handler that
        // removes itself or another handler does not cut this delivery short.
        handler->Invoke(this, args.Get());
    }
    return true;
}

std::vector<rt::ComPtr<FakeGattCharacteristic::ValueHandler>>
FakeGattCharacteristic::handlers() const {
    std::lock_guard lock(state_mutex_);
    std::vector<rt::ComPtr<ValueHandler>> copies;
    for (const auto& [token, handler] : handlers_) {
        copies.push_back(handler);
    }
    return copies;
}

std::vector<Bytes> FakeGattCharacteristic::writes() const {
    std::lock_guard lock(state_mutex_);
    return writes_;
}

std::vector<FakeGattCharacteristic::Configuration>
FakeGattCharacteristic::descriptor_writes() const {
    std::lock_guard lock(state_mutex_);
    return descriptor_writes_;
}

FakeGattCharacteristic::Configuration FakeGattCharacteristic::configuration() const {
    std::lock_guard lock(state_mutex_);
    return configuration_;
}

std::size_t FakeGattCharacteristic::handler_count() const {
    std::lock_guard lock(state_mutex_);
    return handlers_.size();
}

int FakeGattCharacteristic::reads() const {
    std::lock_guard lock(state_mutex_);
    return reads_;
}

int FakeGattCharacteristic::closes() const {
    std::lock_guard lock(state_mutex_);
    return closes_;
}

// ---- IGattCharacteristic ----

HRESULT FakeGattCharacteristic::GetDescriptors(GUID, rt::IVectorView<rt::GattDescriptor>**) {
    return E_NOTIMPL;
}
HRESULT
FakeGattCharacteristic::get_CharacteristicProperties(rt::GattCharacteristicProperties* value) {
    *value = static_cast<rt::GattCharacteristicProperties>(
        static_cast<std::uint32_t>(rt::GattCharacteristicProperties::Read) |
        static_cast<std::uint32_t>(rt::GattCharacteristicProperties::WriteWithoutResponse) |
        static_cast<std::uint32_t>(rt::GattCharacteristicProperties::Notify));
    return S_OK;
}
HRESULT FakeGattCharacteristic::get_ProtectionLevel(rt::GattProtectionLevel*) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::put_ProtectionLevel(rt::GattProtectionLevel) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::get_UserDescription(HSTRING*) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::get_Uuid(GUID* uuid) {
    *uuid = uuid_;
    return S_OK;
}
HRESULT FakeGattCharacteristic::get_AttributeHandle(UINT16*) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::get_PresentationFormats(IInspectable**) {
    return E_NOTIMPL;
}

HRESULT
FakeGattCharacteristic::ReadValueAsync(rt::IAsyncOperation<rt::GattReadResult>** operation) {
    Bytes value;
    Status status{};
    {
        std::lock_guard lock(state_mutex_);
        // Every read is counted, including those made through ReadValueWithCacheModeAsync.
        ++reads_;
        value = read_value_;
        status = read_status_;
    }
    rt::ComPtr<rt::IGattReadResult> result =
        make_fake<FakeGattReadResult>(status, make_buffer(value));
    auto done = completed_operation<rt::GattReadResult>(std::move(result));
    *operation = done.Detach();
    return S_OK;
}
HRESULT FakeGattCharacteristic::ReadValueWithCacheModeAsync(
    rt::BluetoothCacheMode, rt::IAsyncOperation<rt::GattReadResult>** operation) {
    // The cache mode is ignored.
    return ReadValueAsync(operation);
}
HRESULT FakeGattCharacteristic::WriteValueAsync(rt::IBuffer*, WriteOperation**) {
    return E_NOTIMPL;
}

HRESULT FakeGattCharacteristic::WriteValueWithOptionAsync(rt::IBuffer* value,
                                                          rt::GattWriteOption option,
                                                          WriteOperation** operation) {
    // Only WriteWithoutResponse is accepted. Any other option, or a null buffer or out pointer,
    // returns E_INVALIDARG and nothing is recorded.
    if (value == nullptr || operation == nullptr ||
        option != rt::GattWriteOption::WriteWithoutResponse) {
        return E_INVALIDARG;
    }
    const Bytes bytes = bytes_of(value);
    std::function<void(const Bytes&)> writer;
    auto pending = make_fake<FakeAsyncOperation<Status>>();
    Status status{};
    bool hold = false;
    {
        std::lock_guard lock(state_mutex_);
        // The bytes are recorded even when the write status is a failure.
        writes_.push_back(bytes);
        writer = writer_;
        status = write_status_;
        hold = hold_writes_;
        if (hold) {
            held_.push_back(pending);
        }
    }
    if (!hold) {
        // An unheld write is complete before the caller receives it; a held one is also referenced
        // by held_ until release or failure.
        pending->complete(status);
    }
    *operation = rt::ComPtr<WriteOperation>(pending).Detach();
    // The writer runs only when the status at write time is Success, even for a held write, so it
    // sees the bytes before the operation completes. It runs after the out pointer is set and
    // outside the lock.
    if (writer && status == Status::Success) {
        writer(bytes);
    }
    return S_OK;
}

HRESULT
FakeGattCharacteristic::ReadClientCharacteristicConfigurationDescriptorAsync(IInspectable**) {
    return E_NOTIMPL;
}
HRESULT
FakeGattCharacteristic::WriteClientCharacteristicConfigurationDescriptorAsync(Configuration,
                                                                              WriteOperation**) {
    return E_NOTIMPL;
}

HRESULT FakeGattCharacteristic::add_ValueChanged(ValueHandler* handler,
                                                 EventRegistrationToken* token) {
    if (handler == nullptr || token == nullptr) {
        return E_INVALIDARG;
    }
    std::lock_guard lock(state_mutex_);
    // Tokens start at 1 and only increase, so a handler added twice gets two tokens and is invoked
    // twice.
    token->value = next_token_++;
    handlers_.emplace_back(token->value, handler);
    return S_OK;
}

HRESULT FakeGattCharacteristic::remove_ValueChanged(EventRegistrationToken token) {
    std::lock_guard lock(state_mutex_);
    // An unknown token is ignored, as with the runtime's events.
    std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
    return S_OK;
}

// ---- IGattCharacteristic3 ----

HRESULT FakeGattCharacteristic::GetDescriptorsAsync(IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::GetDescriptorsWithCacheModeAsync(rt::BluetoothCacheMode,
                                                                 IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::GetDescriptorsForUuidAsync(GUID, IInspectable**) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::GetDescriptorsForUuidWithCacheModeAsync(GUID,
                                                                        rt::BluetoothCacheMode,
                                                                        IInspectable**) {
    return E_NOTIMPL;
}
HRESULT
FakeGattCharacteristic::WriteValueWithResultAsync(rt::IBuffer*,
                                                  rt::IAsyncOperation<rt::GattWriteResult>**) {
    return E_NOTIMPL;
}
HRESULT FakeGattCharacteristic::WriteValueWithResultAndOptionAsync(
    rt::IBuffer*, rt::GattWriteOption, rt::IAsyncOperation<rt::GattWriteResult>**) {
    return E_NOTIMPL;
}

HRESULT FakeGattCharacteristic::WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
    Configuration value, rt::IAsyncOperation<rt::GattWriteResult>** operation) {
    Status status{};
    bool hold = false;
    auto pending = make_fake<FakeAsyncOperation<rt::GattWriteResult>>();
    {
        std::lock_guard lock(state_mutex_);
        // Every descriptor write is recorded, but configuration_ changes only when the descriptor
        // status is Success at write time.
        descriptor_writes_.push_back(value);
        status = descriptor_status_;
        if (status == Status::Success) {
            configuration_ = value;
        }
        hold = hold_descriptor_writes_;
        if (hold) {
            held_descriptor_writes_.push_back(pending);
        }
    }
    if (!hold) {
        pending->complete(make_fake<FakeGattWriteResult>(status));
    }
    *operation = pending.Detach();
    return S_OK;
}

HRESULT FakeGattCharacteristic::Close() {
    // Only counts the call; handlers, held operations and settings stay in place and still work
    // after Close.
    std::lock_guard lock(state_mutex_);
    ++closes_;
    return S_OK;
}

void FakeGattCharacteristic::on_final_release() {
    // Drops the fake's references to held operations, handlers and anything the writer captured,
    // so they are released along with the fake.
    std::lock_guard lock(state_mutex_);
    held_.clear();
    held_descriptor_writes_.clear();
    handlers_.clear();
    writer_ = nullptr;
}

} // namespace ffbtest::winrt
