// Runtime asynchronous operations seen as portix futures: every way an
// operation can end, in either order with the waiter, and the references
// each one takes and gives back.
#include "platform/WinRTBluetooth.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/winrtsim/FakeAsyncOperation.hpp"
#include "tests/winrtsim/FakeBuffer.hpp"
#include "tests/winrtsim/FakeWinRTTest.hpp"

#include "Windows/winrt/WinRTFuture.hpp"
#include "core/PortixException.hpp"
#include "core/future_error.hpp"
#include "core/immediate_executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

namespace ffbtest::winrt {
namespace {

namespace rt = platform::winrt;

using BufferOperation = FakeAsyncOperation<rt::IBuffer*>;
using StatusOperation = FakeAsyncOperation<rt::GattCommunicationStatus>;

class WinRTFutureTest : public FakeWinRTTest {};

// The failure a future ended with, as "detail (system error)".
template <class T>
std::string failure_of(portix::future<T>& result) {
    try {
        get_in_time(result);
    } catch (const portix::PortixExceptionFailure& failure) {
        const auto status = failure.status();
        return std::string(status.detail != nullptr ? status.detail : "") + " (" +
               std::to_string(status.sys) + ")";
    } catch (const portix::future_error&) {
        return "broken promise";
    }
    return "no failure";
}

TEST_F(WinRTFutureTest, CompletedOperationGivesItsResult) {
    auto buffer = make_fake<FakeBuffer>(std::vector<std::uint8_t>{1, 2, 3});
    auto operation = make_fake<BufferOperation>();
    auto result = portix::winrt_future(as_operation(operation));
    EXPECT_TRUE(operation->has_handler());
    EXPECT_FALSE(result.is_ready());

    operation->complete(ComPtr<rt::IBuffer>(buffer.Get()));
    const ComPtr<rt::IBuffer> value = get_in_time(result);
    EXPECT_EQ(value.Get(), static_cast<rt::IBuffer*>(buffer.Get()));
    // The result's own reference is taken over: ours, the operation's and
    // the future value's, no more.
    EXPECT_EQ(buffer->references(), 3);
}

TEST_F(WinRTFutureTest, EnumResultAndAnOperationThatEndedBeforeTheHandlerCame) {
    auto result =
        portix::winrt_future(as_operation(completed_operation<rt::GattCommunicationStatus>(
            rt::GattCommunicationStatus::Unreachable)));
    ASSERT_TRUE(result.is_ready());
    EXPECT_EQ(get_in_time(result), rt::GattCommunicationStatus::Unreachable);
}

TEST_F(WinRTFutureTest, OperationsThatDoNotCompleteFailTheFuture) {
    struct Ending {
        const char* name;
        void (*end)(StatusOperation&);
    };
    const Ending endings[] = {
        {"cancelled", [](StatusOperation& operation) { operation.cancel(); }},
        {"failed", [](StatusOperation& operation) { operation.fail(E_ACCESSDENIED); }},
    };
    for (const Ending& ending : endings) {
        auto operation = make_fake<StatusOperation>();
        auto result = portix::winrt_future(as_operation(operation));
        ending.end(*operation.Get());
        EXPECT_EQ(failure_of(result), "wait_results failed (0)") << ending.name;
    }
}

TEST_F(WinRTFutureTest, WaiterOnAnotherThreadGetsTheLateCompletion) {
    auto operation = make_fake<StatusOperation>();
    auto result = portix::winrt_future(as_operation(operation));
    BoundedThread runtime(
        [operation] { operation->complete(rt::GattCommunicationStatus::Success); },
        "the completing thread");
    EXPECT_EQ(get_in_time(result), rt::GattCommunicationStatus::Success);
    runtime.join();
}

TEST_F(WinRTFutureTest, CompletionAfterTheWaiterLeftTouchesNothingOfIt) {
    auto buffer = make_fake<FakeBuffer>(std::vector<std::uint8_t>{7});
    auto operation = make_fake<BufferOperation>();
    std::atomic<bool> continued{false};
    {
        // The waiter's owner: gone before the operation ends.
        auto owner = std::make_shared<int>(0);
        auto result = portix::winrt_future(as_operation(operation));
        result.via(portix::immediate_executor())
            .with_weakref(owner)
            .then([&continued](portix::future<ComPtr<rt::IBuffer>>) { continued = true; },
                  "late continuation")
            .ignore();
    }
    BoundedThread runtime(
        [operation, buffer] { operation->complete(ComPtr<rt::IBuffer>(buffer.Get())); },
        "the completing thread");
    runtime.join();
    EXPECT_FALSE(continued);
    // The result handed to nobody is released again: only the test and the
    // operation hold the buffer.
    EXPECT_EQ(buffer->references(), 2);
}

TEST_F(WinRTFutureTest, MissingOperationFailsTheFuture) {
    // A runtime call may succeed and still hand out no operation.
    auto result = portix::winrt_future(ComPtr<rt::IAsyncOperation<rt::GattCommunicationStatus>>());
    ASSERT_TRUE(result.is_ready());
    EXPECT_EQ(failure_of(result), "wait_results failed (0)");
}

TEST_F(WinRTFutureTest, RefusedHandlerFailsTheFutureInsteadOfLeavingItPending) {
    auto operation = make_fake<StatusOperation>();
    operation->refuse_handler(kIllegalDelegateAssignment);
    auto result = portix::winrt_future(as_operation(operation));
    ASSERT_TRUE(result.is_ready());
    EXPECT_EQ(failure_of(result), "broken promise");
}

TEST_F(WinRTFutureTest, HandlerKeptByTheOperationDoesNotKeepTheOperationAlive) {
    // A runtime may hold the completion handler until the operation goes;
    // the handler then must not hold the operation, or neither is freed.
    auto operation = make_fake<StatusOperation>();
    operation->keep_handler_after_end();
    auto result = portix::winrt_future(as_operation(operation));
    operation->complete(rt::GattCommunicationStatus::Success);
    EXPECT_EQ(get_in_time(result), rt::GattCommunicationStatus::Success);
    EXPECT_EQ(operation->references(), 1);
    // The fixture checks that the operation is released once this ends.
}

} // namespace
} // namespace ffbtest::winrt
