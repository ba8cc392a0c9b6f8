#pragma once
// Turns a runtime asynchronous operation into a portix::future.
#include "Windows/winrt/WinRTObject.hpp"
#include "core/PortixException.hpp"
#include "core/future.hpp"

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

namespace portix {

// What the future of an IAsyncOperation<T> holds: a counted reference for
// interface results (null when the runtime gave none), the value for enums.
template <class T>
using winrt_result_t =
    std::conditional_t<std::is_pointer_v<platform::winrt::abi_t<T>>,
                       platform::winrt::ComPtr<std::remove_pointer_t<platform::winrt::abi_t<T>>>,
                       platform::winrt::abi_t<T>>;

namespace winrt_detail {

// The operation's completion handler. It holds the promise, never the
// waiter: an operation that completes after everybody stopped waiting only
// fills a promise nobody reads. Agile, since the runtime calls it on any of
// its threads.
template <class T>
class CompletionHandler final
    : public WinRTObject<platform::winrt::IAsyncOperationCompletedHandler<T>> {
public:
    using Operation = platform::winrt::IAsyncOperation<T>;
    using Result = winrt_result_t<T>;

    CompletionHandler(platform::winrt::ComPtr<Operation> operation,
                      std::shared_ptr<promise<Result>> promise)
        : operation_(std::move(operation)), promise_(std::move(promise)) {}

    HRESULT STDMETHODCALLTYPE Invoke(Operation* operation, AsyncStatus status) override {
        // The runtime calls a handler once; a second call changes nothing.
        if (completed_.exchange(true)) {
            return S_OK;
        }
        try {
            if (status == AsyncStatus::Completed && operation != nullptr) {
                Result value{};
                if constexpr (std::is_pointer_v<platform::winrt::abi_t<T>>) {
                    // The result comes with its own reference: adopted,
                    // never added to.
                    operation->GetResults(value.ReleaseAndGetAddressOf());
                } else {
                    operation->GetResults(&value);
                }
                promise_->set_value(std::move(value));
            } else {
                promise_->set_exception(
                    std::make_exception_ptr(PortixExceptionFailure("wait_results failed", 0)));
            }
        } catch (...) {
            // Nothing may travel into the runtime's dispatch.
        }
        // The operation holds this handler; dropping our reference to it
        // breaks the cycle even when the runtime keeps the handler longer.
        operation_.Reset();
        return S_OK;
    }

private:
    platform::winrt::ComPtr<Operation> operation_;
    std::shared_ptr<promise<Result>> promise_;
    std::atomic<bool> completed_{false};
};

} // namespace winrt_detail

// The future of `operation` (the reference passed in is taken over). It
// completes with GetResults when the operation completes, and fails with
// PortixExceptionFailure "wait_results failed" when it ends otherwise
// (cancelled, failed). An operation the runtime drops without completing
// breaks the promise.
template <class T>
future<winrt_result_t<T>>
winrt_future(platform::winrt::ComPtr<platform::winrt::IAsyncOperation<T>> operation) {
    using Result = winrt_result_t<T>;
    auto completion = std::make_shared<promise<Result>>();
    future<Result> result = completion->get_future();
    if (!operation) {
        completion->set_exception(
            std::make_exception_ptr(PortixExceptionFailure("wait_results failed", 0)));
        return result;
    }
    auto handler = make_winrt_object<winrt_detail::CompletionHandler<T>>(operation, completion);
    operation->put_Completed(handler.Get());
    return result;
}

} // namespace portix
