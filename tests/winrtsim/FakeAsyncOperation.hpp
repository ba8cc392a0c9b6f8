#pragma once
// A runtime asynchronous operation the test completes, fails or cancels
// when it chooses, from any thread. It behaves as the runtime's do: the
// completion handler is called once (at once when it is attached after the
// end), then released; GetResults answers only after a completion, handing
// out a new reference for interface results.
#include "Windows/winrt/WinRTFuture.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <mutex>
#include <type_traits>
#include <utility>

namespace ffbtest::winrt {

// What the fake keeps for a result of type T: a counted reference for
// interface results, the value for enums and scalars.
template <class T>
using fake_value_t = portix::winrt_result_t<T>;

// E_ILLEGAL_METHOD_CALL and E_ILLEGAL_DELEGATE_ASSIGNMENT.
inline constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000E);
inline constexpr HRESULT kIllegalDelegateAssignment = static_cast<HRESULT>(0x80000018);

template <class T>
class FakeAsyncOperation final
    : public FakeObject<platform::winrt::IAsyncOperation<T>, IAsyncInfo> {
public:
    using Handler = platform::winrt::IAsyncOperationCompletedHandler<T>;
    using Value = fake_value_t<T>;

    // ---- script ----
    // Completes with `value` (Completed).
    void complete(Value value) {
        {
            std::lock_guard lock(state_guard_);
            if (status_ != AsyncStatus::Started) {
                return;
            }
            value_ = std::move(value);
            status_ = AsyncStatus::Completed;
        }
        finish();
    }
    // Ends with Error and `error` as the error code.
    void fail(HRESULT error) {
        {
            std::lock_guard lock(state_guard_);
            if (status_ != AsyncStatus::Started) {
                return;
            }
            error_ = error;
            status_ = AsyncStatus::Error;
        }
        finish();
    }
    // Ends with Canceled, as IAsyncInfo::Cancel does.
    void cancel() { Cancel(); }
    // Makes put_Completed fail with `result` (the handler is not kept).
    void refuse_handler(HRESULT result) {
        std::lock_guard lock(state_guard_);
        refuse_handler_ = result;
    }
    // Keeps the handler after calling it, until the operation itself is
    // released (as a runtime may).
    void keep_handler_after_end() {
        std::lock_guard lock(state_guard_);
        keep_handler_ = true;
    }
    // Whether a completion handler is attached and not yet called.
    bool has_handler() const {
        std::lock_guard lock(state_guard_);
        return handler_ != nullptr;
    }
    AsyncStatus status() const {
        std::lock_guard lock(state_guard_);
        return status_;
    }

    // ---- IAsyncOperation ----
    HRESULT STDMETHODCALLTYPE put_Completed(Handler* handler) override {
        this->note_call("put_Completed");
        {
            std::lock_guard lock(state_guard_);
            if (refuse_handler_ < 0) {
                return refuse_handler_;
            }
            if (handler_attached_) {
                return kIllegalDelegateAssignment;
            }
            handler_attached_ = true;
            if (handler != nullptr) {
                handler->AddRef();
            }
            handler_ = handler;
            if (status_ == AsyncStatus::Started) {
                return S_OK;
            }
        }
        finish();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Completed(Handler** handler) override {
        if (handler == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(state_guard_);
        *handler = handler_;
        if (handler_ != nullptr) {
            handler_->AddRef();
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResults(platform::winrt::abi_t<T>* results) override {
        this->note_call("GetResults");
        if (results == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(state_guard_);
        if (status_ != AsyncStatus::Completed) {
            return kIllegalMethodCall;
        }
        if constexpr (std::is_pointer_v<platform::winrt::abi_t<T>>) {
            ComPtr<std::remove_pointer_t<platform::winrt::abi_t<T>>> copy = value_;
            *results = copy.Detach();
        } else {
            *results = value_;
        }
        return S_OK;
    }

    // ---- IAsyncInfo ----
    HRESULT STDMETHODCALLTYPE get_Id(unsigned int* id) override {
        if (id == nullptr) {
            return E_POINTER;
        }
        *id = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Status(AsyncStatus* status) override {
        if (status == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(state_guard_);
        *status = status_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* error) override {
        if (error == nullptr) {
            return E_POINTER;
        }
        std::lock_guard lock(state_guard_);
        *error = error_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Cancel() override {
        {
            std::lock_guard lock(state_guard_);
            if (status_ != AsyncStatus::Started) {
                return S_OK;
            }
            status_ = AsyncStatus::Canceled;
        }
        finish();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override { return S_OK; }

protected:
    void on_final_release() override {
        Handler* handler;
        {
            std::lock_guard lock(state_guard_);
            handler = std::exchange(handler_, nullptr);
            value_ = Value{};
        }
        if (handler != nullptr) {
            handler->Release();
        }
    }

private:
    // Calls the attached handler once, outside the lock, then lets it go.
    void finish() {
        Handler* handler;
        AsyncStatus status;
        bool keep;
        {
            std::lock_guard lock(state_guard_);
            keep = keep_handler_;
            handler = keep ? handler_ : std::exchange(handler_, nullptr);
            status = status_;
            if (keep && handler != nullptr) {
                handler->AddRef();
            }
        }
        if (handler != nullptr) {
            handler->Invoke(this, status);
            handler->Release();
        }
    }

    // Guards everything below.
    mutable std::mutex state_guard_;
    AsyncStatus status_ = AsyncStatus::Started;
    Value value_{};
    HRESULT error_ = S_OK;
    Handler* handler_ = nullptr;
    bool handler_attached_ = false;
    bool keep_handler_ = false;
    HRESULT refuse_handler_ = S_OK;
};

// An operation that completes with `value` as soon as a handler is attached.
template <class T>
ComPtr<FakeAsyncOperation<T>> completed_operation(fake_value_t<T> value) {
    auto operation = make_fake<FakeAsyncOperation<T>>();
    operation->complete(std::move(value));
    return operation;
}

// An operation that fails with `error` as soon as a handler is attached.
template <class T>
ComPtr<FakeAsyncOperation<T>> failed_operation(HRESULT error) {
    auto operation = make_fake<FakeAsyncOperation<T>>();
    operation->fail(error);
    return operation;
}

// The fake as the interface the code under test receives (a new reference).
template <class T>
ComPtr<platform::winrt::IAsyncOperation<T>>
as_operation(const ComPtr<FakeAsyncOperation<T>>& fake) {
    return ComPtr<platform::winrt::IAsyncOperation<T>>(fake.Get());
}

} // namespace ffbtest::winrt
