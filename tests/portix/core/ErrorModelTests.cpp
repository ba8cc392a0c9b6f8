/*
 * Tests the error model, which has four parts. The first is the numbering and naming of every
 * ErrorCode and the exception class each code maps to. The second is the text ErrorStatus builds,
 * and the third is how a status holding a nested exception is flattened to its innermost values.
 * The fourth is the per-thread last-error record. The code table is built by a macro that ties
 * each number to a class through token pasting, typeid and per-class template instantiations, and
 * the table tests walk every row. Tests that touch the last-error record run on a new thread
 * through on_fresh_thread, so each starts from a clean record and leaves the test thread's record
 * alone.
 */
#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace ffbtest::core {
namespace {

using namespace portix;

// Casts any int to ErrorCode, including numbers with no enumerator such as 111, -1 or INT32_MIN,
// so the tests can probe the out-of-table paths.
ErrorCode code_of(int number) {
    return static_cast<ErrorCode>(number);
}

// Runs `body` on a fresh thread, whose last error starts clean.
template <typename F>
void on_fresh_thread(F body) {
    // Joining before returning makes the body's expectations finish first, and it keeps the locals
    // the body captured by reference alive.
    std::thread worker(body);
    worker.join();
}

// The full code table: number and name as the product defines them; the
// row's class is "PortixException" + that name.
struct CodeRow {
    // The value the code must have; row i holds i + 1.
    int number;
    // The stringized class suffix, which must match error_code_name and the tail of the class's
    // what().
    const char* name;
    // Compared with the dynamic type of the caught exception, so a subclass or base of the
    // intended class fails the row.
    const std::type_info* own_type;
    // A catch type cannot be picked at run time, so each row carries its own caught_as
    // instantiation.
    bool (*caught_as_own_class)(const std::exception_ptr&);
    ErrorStatus (*construct_default)();
    // Evaluated at compile time: true only when the class both derives from PortixException and is
    // polymorphic.
    bool derives_from_portix_exception;
};

// Rethrows p and reports whether a catch by const T& takes it. Any other type falls into
// catch(...) and gives false instead of escaping.
template <typename T>
bool caught_as(const std::exception_ptr& p) {
    try {
        std::rethrow_exception(p);
    } catch (const T&) {
        return true;
    } catch (...) {
        return false;
    }
}

template <typename T>
ErrorStatus status_of_default_constructed() {
    return T().status();
}

// Pastes the name onto PortixException to name the class and stringizes it for the name field. For
// example, CODE_ROW(28, DeviceRemoved) gives {28, "DeviceRemoved",
// &typeid(PortixExceptionDeviceRemoved), ...}.
#define CODE_ROW(number, name)                                                                     \
    CodeRow {                                                                                      \
        number, #name, &typeid(PortixException##name), &caught_as<PortixException##name>,          \
            &status_of_default_constructed<PortixException##name>,                                 \
            std::is_base_of_v<PortixException, PortixException##name>&&                            \
                std::is_polymorphic_v<PortixException##name>                                       \
    }

// clang-format off
const CodeRow code_rows[] = {
    CODE_ROW(1, Failure),
    CODE_ROW(2, CommandResponseTooShort),
    CODE_ROW(3, CouldNotOpenDevice),
    CODE_ROW(4, NoResponse),
    CODE_ROW(5, NotConnected),
    CODE_ROW(6, CannotOpenHandleToDevice),
    CODE_ROW(7, InvalidDeviceHandle),
    CODE_ROW(8, Vxp10Success),
    CODE_ROW(9, Vxp10InvalidSubid),
    CODE_ROW(10, Vxp10InvalidAddress),
    CODE_ROW(11, Vxp10InvalidValue),
    CODE_ROW(12, Vxp10ConnectFail),
    CODE_ROW(13, Vxp10TooManyDevices),
    CODE_ROW(14, Vxp10AlreadyExists),
    CODE_ROW(15, Vxp10Busy),
    CODE_ROW(16, Vxp10UnknownDevice),
    CODE_ROW(17, Vxp10ResourceError),
    CODE_ROW(18, Vxp10RequestUnavailable),
    CODE_ROW(19, Vxp10InvalidParamValue),
    CODE_ROW(20, Vxp10WrongPinCode),
    CODE_ROW(21, Vxp10UnknownError),
    CODE_ROW(22, NotVxp20),
    CODE_ROW(23, PingDidNotMatch),
    CODE_ROW(24, NoFeatureSetFeature),
    CODE_ROW(25, WriteExceedsCollectionSize),
    CODE_ROW(26, CannotPerformBlockingWriteOnReadThread),
    CODE_ROW(27, CannotPerformWriteWithoutReadThreadRunning),
    CODE_ROW(28, DeviceRemoved),
    CODE_ROW(29, NameTruncated),
    CODE_ROW(30, FeatureNotPresent),
    CODE_ROW(31, DynamicLinkError),
    CODE_ROW(32, DevicePathEmpty),
    CODE_ROW(33, FailedToOpenDevice),
    CODE_ROW(34, CannotGetHidAttributes),
    CODE_ROW(35, CannotGetPreparsedData),
    CODE_ROW(36, CannotGetHidCaps),
    CODE_ROW(37, NonVendorUsagePage),
    CODE_ROW(38, NotVxpUsageCode),
    CODE_ROW(39, WriteTimeout),
    CODE_ROW(40, WriteError),
    CODE_ROW(41, FailedToCreateWindow),
    CODE_ROW(42, Win32PnPFailure),
    CODE_ROW(43, WrongType),
    CODE_ROW(44, Vxp20NoError),
    CODE_ROW(45, Vxp20Unknown),
    CODE_ROW(46, Vxp20InvalidArgument),
    CODE_ROW(47, Vxp20OutOfRange),
    CODE_ROW(48, Vxp20HwError),
    CODE_ROW(49, Vxp20NotAllowed),
    CODE_ROW(50, Vxp20InvalidFeatureIndex),
    CODE_ROW(51, Vxp20InvalidFunctionId),
    CODE_ROW(52, Vxp20Busy),
    CODE_ROW(53, Vxp20Unsupported),
    CODE_ROW(54, Vxp20UnknownError),
    CODE_ROW(55, Abandoned),
    CODE_ROW(56, CommandResponseInvalid),
    CODE_ROW(57, NoMoreItems),
    CODE_ROW(58, NoCapability),
    CODE_ROW(59, WrongSize),
    CODE_ROW(60, InvalidGroupHandle),
    CODE_ROW(61, SpuriousWriteError),
    CODE_ROW(62, UnexpectedException),
    CODE_ROW(63, FailedToRegisterDeviceNotification),
    CODE_ROW(64, FailedToRegisterSuspResumeNotification),
    CODE_ROW(65, IgnoringBluetoothDevice),
    CODE_ROW(66, MeshlinkFakeArrivalMismatch),
    CODE_ROW(67, DataAlreadyInUse),
    CODE_ROW(68, FwVersionChanged),
    CODE_ROW(69, SwidConflict),
    CODE_ROW(70, CannotGetHidLinkCollectionNodes),
    CODE_ROW(71, NotNorvaneVendorId),
    CODE_ROW(72, WriteTooShort),
    CODE_ROW(73, ShuttingDown),
    CODE_ROW(74, NoBluetoothRadio),
    CODE_ROW(75, CannotGetBluetoothDeviceInfo),
    CODE_ROW(76, FileHandleClosed),
    CODE_ROW(77, InvalidConfigItem),
    CODE_ROW(78, MeshlinkMaxRetryAttempts),
    CODE_ROW(79, NotActive),
    CODE_ROW(80, RequestCancelled),
    CODE_ROW(81, InternalTooEarly),
    CODE_ROW(82, NullRequest),
    CODE_ROW(83, RequestAlreadyContinued),
    CODE_ROW(84, CaptureExpired),
    CODE_ROW(85, CookieMismatch),
    CODE_ROW(86, NotConfigured),
    CODE_ROW(87, NoRunLoopDelivery),
    CODE_ROW(88, UnexpectedResponse),
    CODE_ROW(89, Exception),
    CODE_ROW(90, JobQueueStopped),
    CODE_ROW(91, BrokenPromise),
    CODE_ROW(92, InvalidExecutor),
    CODE_ROW(93, Suspending),
    CODE_ROW(94, ArbppNoError),
    CODE_ROW(95, ArbppInvalidFeature),
    CODE_ROW(96, ArbppInvalidFunctionId),
    CODE_ROW(97, ArbppInvalidSize),
    CODE_ROW(98, ArbppInvalidSwid),
    CODE_ROW(99, ArbppInvalidParam),
    CODE_ROW(100, ArbppTimeout),
    CODE_ROW(101, ArbppLowResource),
    CODE_ROW(102, ArbppNotConnected),
    CODE_ROW(103, ArbppBusy),
    CODE_ROW(104, ArbppNotAvailable),
    CODE_ROW(105, ArbppFailed),
    CODE_ROW(106, ArbppMalformed),
    CODE_ROW(107, ArbppNotAuthorized),
    CODE_ROW(108, ArbppUnknownError),
    CODE_ROW(109, OmittedFromWhitelist),
    CODE_ROW(110, HighestNumberedError),
};
// clang-format on

TEST(ErrorCodeTable, CoversEveryCodeFromOneToHundredTenInOrder) {
    // A missing, doubled or misordered row shows up as a wrong count or a number that is not index
    // + 1.
    ASSERT_EQ(std::size(code_rows), 110u);
    for (std::size_t i = 0; i < std::size(code_rows); ++i) {
        EXPECT_EQ(code_rows[i].number, static_cast<int>(i) + 1);
    }
}

TEST(ErrorCodeTable, EveryCodeHasItsNameAndItsOwnExceptionClass) {
    for (const CodeRow& row : code_rows) {
        SCOPED_TRACE(row.name);
        // SCOPED_TRACE tags each failure with the row's name, since all 110 rows share one test.
        const ErrorCode code = code_of(row.number);
        EXPECT_STREQ(error_code_name(code), row.name);

        // A status of the code becomes exactly the row's class...
        const std::exception_ptr p = make_exception_ptr_from_status(ErrorStatus{code});
        // ASSERT stops this row before the rethrow below when the status does not become the row's
        // class.
        ASSERT_TRUE(row.caught_as_own_class(p));
        try {
            std::rethrow_exception(p);
        } catch (const PortixException& e) {
            EXPECT_TRUE(typeid(e) == *row.own_type);
            EXPECT_EQ(e.status().code, code);
            // A status with no detail or sys gives a message that is only the prefix plus the
            // name, with no trailing separators.
            EXPECT_EQ(std::string(e.what()), std::string("PortixException") + row.name);
        }

        // ...and the class, default-constructed, carries its own code and
        // nothing else.
        const ErrorStatus s = row.construct_default();
        EXPECT_EQ(s.code, code);
        EXPECT_EQ(s.detail, nullptr);
        EXPECT_EQ(s.sys, 0u);
        EXPECT_TRUE(s.payload.empty());
        EXPECT_FALSE(s.nested);
        EXPECT_TRUE(row.derives_from_portix_exception);
    }
}

// Success (0) and numbers outside 1..110 have names, "Success" and "Unknown", but no class of
// their own. A status with such a code becomes a plain PortixException that keeps its detail and
// sys, for example "PortixExceptionUnknown, d, sys 3".
TEST(ErrorCodeTable, SuccessAndValuesOutsideTheTable) {
    EXPECT_STREQ(error_code_name(ErrorCode::Success), "Success");
    EXPECT_STREQ(error_code_name(ErrorCode::HighestNumberedError), "HighestNumberedError");
    EXPECT_EQ(static_cast<int>(ErrorCode::HighestNumberedError), 110);
    EXPECT_STREQ(error_code_name(code_of(111)), "Unknown");
    EXPECT_STREQ(error_code_name(code_of(-1)), "Unknown");
    EXPECT_STREQ(error_code_name(code_of(INT32_MIN)), "Unknown");

    struct {
        int number;
        const char* message;
    } const plain_cases[] = {
        {0, "PortixExceptionSuccess"},
        {111, "PortixExceptionUnknown"},
        {-1, "PortixExceptionUnknown"},
    };
    for (const auto& c : plain_cases) {
        SCOPED_TRACE(c.number);
        const auto p = make_exception_ptr_from_status(ErrorStatus{code_of(c.number), "d", 3});
        try {
            std::rethrow_exception(p);
        } catch (const PortixException& e) {
            EXPECT_TRUE(typeid(e) == typeid(PortixException));
            EXPECT_EQ(e.status().code, code_of(c.number));
            EXPECT_STREQ(e.status().detail, "d");
            EXPECT_EQ(e.status().sys, 3u);
            EXPECT_EQ(std::string(e.what()), std::string(c.message) + ", d, sys 3");
        }
    }
}

// The text is the name, then ", detail" when detail is non-null, then ", sys N" when sys is
// nonzero. An empty detail still adds ", ". Sys is printed unsigned up to 4294967295, and an
// unknown code such as 200 prints as "Unknown".
TEST(ErrorStatusText, NameDetailAndNumber) {
    struct {
        ErrorStatus status;
        const char* text;
    } const cases[] = {
        {ErrorStatus{ErrorCode::NotConnected}, "NotConnected"},
        {ErrorStatus{ErrorCode::NotConnected, ""}, "NotConnected, "},
        {ErrorStatus{ErrorCode::NotConnected, nullptr, 4294967295u},
         "NotConnected, sys 4294967295"},
        {ErrorStatus{ErrorCode::DeviceRemoved, nullptr, 5}, "DeviceRemoved, sys 5"},
        {ErrorStatus{ErrorCode::Failure, "wait_results failed"}, "Failure, wait_results failed"},
        {ErrorStatus{ErrorCode::WriteError, "overlapped write", 31},
         "WriteError, overlapped write, sys 31"},
        {ErrorStatus{ErrorCode::Success}, "Success"},
        {ErrorStatus{code_of(200), nullptr, 1}, "Unknown, sys 1"},
        // The payload never shows in the text.
        {ErrorStatus{ErrorCode::Failure, nullptr, 0, {1, 2}}, "Failure"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status.to_string(), c.text);
    }
}

// A nested exception replaces the status's own fields in the text: a portix one gives its what(),
// and a std one gives its what(). A nested exception of any other type, here an int, escapes from
// to_string.
TEST(ErrorStatusText, NestedExceptionGivesItsMessage) {
    const ErrorStatus portix_nested{
        ErrorCode::Failure,
        "outer",
        9,
        {},
        std::make_exception_ptr(PortixExceptionDeviceRemoved("gone", 3))};
    EXPECT_EQ(portix_nested.to_string(), "PortixExceptionDeviceRemoved, gone, sys 3");

    const ErrorStatus std_nested{
        ErrorCode::Failure, nullptr, 0, {}, std::make_exception_ptr(std::logic_error("plain"))};
    EXPECT_EQ(std_nested.to_string(), "plain");

    const ErrorStatus foreign_nested{
        ErrorCode::Failure, nullptr, 0, {}, std::make_exception_ptr(42)};
    EXPECT_THROW(foreign_nested.to_string(), int);
}

TEST(PortixExceptionTest, MessageAndStatus) {
    // Sys 0 and an empty payload add nothing to the message.
    const PortixException e(ErrorCode::Failure, "wait_results failed", 0, {});
    EXPECT_STREQ(e.what(), "PortixExceptionFailure, wait_results failed");

    const PortixExceptionNoResponse sub("no answer", 1460, {0x10, 0x20});
    EXPECT_STREQ(sub.what(), "PortixExceptionNoResponse, no answer, sys 1460");
    const ErrorStatus s = sub.status();
    EXPECT_EQ(s.code, ErrorCode::NoResponse);
    EXPECT_STREQ(s.detail, "no answer");
    EXPECT_EQ(s.sys, 1460u);
    EXPECT_EQ(s.payload, (std::vector<Byte>{0x10, 0x20}));

    // A copy is the same exception (futures copy exception objects around).
    const PortixExceptionNoResponse copy(sub);
    EXPECT_STREQ(copy.what(), sub.what());
    EXPECT_EQ(copy.status().payload, s.payload);
}

TEST(PortixExceptionTest, KeepsTheWholeStatusIncludingTheNestedException) {
    const auto inner = std::make_exception_ptr(PortixExceptionFeatureNotPresent("no 8123"));
    // The outer code is Success, but the nested exception decides the message and the effective
    // code, while status() still returns the outer fields and the nested pointer unchanged.
    const PortixException e(ErrorStatus{ErrorCode::Success, nullptr, 0, {7}, inner});
    // The message of a status over a portix exception is that exception's
    // whole message behind our own prefix.
    EXPECT_STREQ(e.what(), "PortixExceptionPortixExceptionFeatureNotPresent, no 8123");
    const ErrorStatus s = e.status();
    EXPECT_EQ(s.code, ErrorCode::Success);
    EXPECT_EQ(s.payload, std::vector<Byte>{7});
    EXPECT_EQ(s.nested, inner);
    EXPECT_EQ(s.effective_code(), ErrorCode::FeatureNotPresent);
}

// One status is caught as its own class and as every base up to std::exception, which shows the
// class chain it is built on.
TEST(PortixExceptionTest, StatusOfShuttingDownIsCaughtAsEveryBase) {
    const auto p = make_exception_ptr_from_status(ErrorStatus{ErrorCode::ShuttingDown});
    EXPECT_TRUE(caught_as<PortixExceptionShuttingDown>(p));
    EXPECT_TRUE(caught_as<PortixException>(p));
    EXPECT_TRUE(caught_as<std::runtime_error>(p));
    EXPECT_TRUE(caught_as<std::exception>(p));
}

// An exception_ptr rethrown on another thread keeps its class and its whole message.
TEST(PortixExceptionTest, RethrownOnAnotherThread) {
    const auto p = make_exception_ptr_from_status(ErrorStatus{ErrorCode::WriteTimeout, "w", 258});
    std::string seen;
    on_fresh_thread([&] {
        try {
            std::rethrow_exception(p);
        } catch (const PortixExceptionWriteTimeout& e) {
            seen = e.what();
        }
    });
    EXPECT_EQ(seen, "PortixExceptionWriteTimeout, w, sys 258");
}

// A nested chain three levels deep:
//   outer (Success, no detail) -> middle (Failure, "middle", 1, {1})
//                              -> inner FeatureNotPresent ("inner", 9, {2, 3}).
class NestedChain : public ::testing::Test {
protected:
    // The members initialize in declaration order, so inner exists before middle wraps it and
    // middle exists before outer refers to it.
    std::exception_ptr inner = std::make_exception_ptr(
        PortixExceptionFeatureNotPresent("inner", 9, std::vector<Byte>{2, 3}));
    std::exception_ptr middle = std::make_exception_ptr(
        PortixException(ErrorStatus{ErrorCode::Failure, "middle", 1, {1}, inner}));
    ErrorStatus outer{ErrorCode::Success, nullptr, 0, {}, middle};
};

// flatten() takes the fields of the directly nested exception, one level at a time. Outer becomes
// middle's status, which still nests inner, and a second call reaches FeatureNotPresent with
// nothing nested.
TEST_F(NestedChain, FlattenGoesDownOneLevel) {
    const ErrorStatus one = outer.flatten();
    EXPECT_EQ(one.code, ErrorCode::Failure);
    EXPECT_STREQ(one.detail, "middle");
    EXPECT_EQ(one.sys, 1u);
    EXPECT_EQ(one.payload, std::vector<Byte>{1});
    EXPECT_EQ(one.nested, inner);

    const ErrorStatus two = one.flatten();
    EXPECT_EQ(two.code, ErrorCode::FeatureNotPresent);
    EXPECT_FALSE(two.nested);

    // A plain status flattens to a copy of itself.
    const ErrorStatus three = two.flatten();
    EXPECT_EQ(three.code, ErrorCode::FeatureNotPresent);
    EXPECT_STREQ(three.detail, "inner");
    EXPECT_EQ(three.sys, 9u);
    EXPECT_EQ(three.payload, (std::vector<Byte>{2, 3}));
}

// The effective_* readers go down to the innermost status: code FeatureNotPresent, detail "inner",
// sys 9, payload {2, 3}.
TEST_F(NestedChain, EffectiveValuesAreThoseOfTheInnermostStatus) {
    EXPECT_EQ(outer.effective_code(), ErrorCode::FeatureNotPresent);
    EXPECT_STREQ(outer.effective_detail(), "inner");
    EXPECT_EQ(outer.effective_sys(), 9u);
    EXPECT_EQ(outer.effective_payload(), (std::vector<Byte>{2, 3}));
    // The status itself is not changed by reading it.
    EXPECT_EQ(outer.code, ErrorCode::Success);
    EXPECT_EQ(outer.nested, middle);
}

// Building an exception from a nested status uses the innermost class and fields, and the chain
// itself is dropped.
TEST_F(NestedChain, BecomesTheInnermostClassWithoutTheChain) {
    const auto p = make_exception_ptr_from_status(outer);
    ASSERT_TRUE(caught_as<PortixExceptionFeatureNotPresent>(p));
    try {
        std::rethrow_exception(p);
    } catch (const PortixException& e) {
        const ErrorStatus s = e.status();
        EXPECT_EQ(s.code, ErrorCode::FeatureNotPresent);
        EXPECT_STREQ(s.detail, "inner");
        EXPECT_EQ(s.sys, 9u);
        EXPECT_EQ(s.payload, (std::vector<Byte>{2, 3}));
        EXPECT_FALSE(s.nested);
        EXPECT_STREQ(e.what(), "PortixExceptionFeatureNotPresent, inner, sys 9");
    }
}

// set_last_error returns false because the innermost code is not Success. The record then holds
// the flattened innermost status with no nested pointer.
TEST_F(NestedChain, StoredAsLastErrorIsTheInnermostStatusAndNotSuccess) {
    on_fresh_thread([&] {
        // Code Success on the outside does not make it a success.
        EXPECT_FALSE(outer.set_last_error());
        const ErrorStatus s = last_error_status();
        EXPECT_EQ(s.code, ErrorCode::FeatureNotPresent);
        EXPECT_STREQ(s.detail, "inner");
        EXPECT_EQ(s.sys, 9u);
        EXPECT_EQ(s.payload, (std::vector<Byte>{2, 3}));
        EXPECT_FALSE(s.nested);
    });
}

// A nested exception built by default still overrides the outer Success, both for the exception
// class and for the last-error record.
TEST(NestedStatus, SuccessOverFeatureNotPresent) {
    const ErrorStatus s{ErrorCode::Success,
                        nullptr,
                        0,
                        {},
                        std::make_exception_ptr(PortixExceptionFeatureNotPresent())};
    EXPECT_EQ(s.effective_code(), ErrorCode::FeatureNotPresent);
    const auto p = make_exception_ptr_from_status(s);
    EXPECT_TRUE(caught_as<PortixExceptionFeatureNotPresent>(p));
    try {
        std::rethrow_exception(p);
    } catch (const PortixException& e) {
        EXPECT_FALSE(e.status().nested);
    }
    on_fresh_thread([&] {
        EXPECT_FALSE(s.set_last_error());
        EXPECT_EQ(last_error_status().code, ErrorCode::FeatureNotPresent);
    });
}

// A nested std exception that is not a portix exception cannot be mapped to a code. flatten,
// effective_code and make_exception_ptr_from_status each let it propagate.
TEST(NestedStatus, ForeignExceptionsPropagate) {
    const ErrorStatus over_std{
        ErrorCode::Failure, nullptr, 0, {}, std::make_exception_ptr(std::runtime_error("x"))};
    EXPECT_THROW(over_std.flatten(), std::runtime_error);
    EXPECT_THROW(over_std.effective_code(), std::runtime_error);
    EXPECT_THROW(make_exception_ptr_from_status(over_std), std::runtime_error);
}

// A nested executor_error is mapped through the thread's record, as the table sets out. errc 1, 2
// and 3 become CaptureExpired, InvalidExecutor and JobQueueStopped, and any other value becomes
// Failure with a fixed detail and sys equal to the errc. Reading effective_code already writes
// that mapping into the record.
TEST(NestedStatus, ExecutorErrorIsMappedThroughTheThreadsLastError) {
    struct {
        int errc;
        ErrorCode code;
        const char* detail;
        std::uint32_t sys;
    } const cases[] = {
        {1, ErrorCode::CaptureExpired, nullptr, 0},
        {2, ErrorCode::InvalidExecutor, nullptr, 0},
        {3, ErrorCode::JobQueueStopped, nullptr, 0},
        {7, ErrorCode::Failure, "unexpected executor_errc value", 7},
        {0, ErrorCode::Failure, "unexpected executor_errc value", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errc);
        on_fresh_thread([&] {
            // A payload already in the record stays: only a whole status
            // replaces it.
            ErrorStatus{ErrorCode::Abandoned, nullptr, 0, {0xEE}}.set_last_error();
            const ErrorStatus s{ErrorCode::Success,
                                nullptr,
                                0,
                                {},
                                std::make_exception_ptr(executor_error(c.errc))};
            EXPECT_EQ(s.effective_code(), c.code);
            EXPECT_STREQ(s.effective_detail(), c.detail);
            EXPECT_EQ(s.effective_sys(), c.sys);
            EXPECT_EQ(s.effective_payload(), std::vector<Byte>{0xEE});

            const ErrorStatus record = last_error_status();
            EXPECT_EQ(record.code, c.code);
            EXPECT_STREQ(record.detail, c.detail);
            EXPECT_EQ(record.sys, c.sys);
        });
    }
}

// A new thread's record is a plain Success status, and turning it into an exception gives the base
// class with the message "PortixExceptionSuccess".
TEST(LastError, FreshThreadStartsWithSuccess) {
    on_fresh_thread([] {
        const ErrorStatus s = last_error_status();
        EXPECT_EQ(s.code, ErrorCode::Success);
        EXPECT_EQ(s.detail, nullptr);
        EXPECT_EQ(s.sys, 0u);
        EXPECT_TRUE(s.payload.empty());
        EXPECT_FALSE(s.nested);

        const auto p = last_error_exception_ptr();
        try {
            std::rethrow_exception(p);
        } catch (const PortixException& e) {
            EXPECT_TRUE(typeid(e) == typeid(PortixException));
            EXPECT_EQ(e.status().code, ErrorCode::Success);
            EXPECT_STREQ(e.what(), "PortixExceptionSuccess");
        }
    });
}

TEST(LastError, EachThreadHasItsOwnRecord) {
    on_fresh_thread([] {
        set_last_error(ErrorCode::WriteTimeout, "mine", 258);
        // The inner thread sees Success even though its parent just stored WriteTimeout.
        on_fresh_thread([] { EXPECT_EQ(last_error_status().code, ErrorCode::Success); });
        EXPECT_EQ(last_error_status().code, ErrorCode::WriteTimeout);
        EXPECT_STREQ(last_error_status().detail, "mine");
    });
}

// Storing a code alone, or a code with detail and sys, replaces those fields but keeps the payload
// of the last whole status stored. Storing a code alone also resets detail to null and sys to 0.
// Both setters return the code they stored.
TEST(LastError, StoringACodeKeepsThePayloadOfTheLastWholeStatus) {
    on_fresh_thread([] {
        const ErrorStatus with_payload{ErrorCode::Failure, "f", 2, {0xA1, 0xB2, 0xC3}};
        EXPECT_FALSE(with_payload.set_last_error());
        EXPECT_EQ(set_last_error_code(ErrorCode::DeviceRemoved), ErrorCode::DeviceRemoved);
        ErrorStatus s = last_error_status();
        EXPECT_EQ(s.code, ErrorCode::DeviceRemoved);
        EXPECT_EQ(s.detail, nullptr);
        EXPECT_EQ(s.sys, 0u);
        EXPECT_EQ(s.payload, (std::vector<Byte>{0xA1, 0xB2, 0xC3}));

        EXPECT_EQ(set_last_error(ErrorCode::WriteError, "w", 5), ErrorCode::WriteError);
        s = last_error_status();
        EXPECT_STREQ(s.detail, "w");
        EXPECT_EQ(s.sys, 5u);
        EXPECT_EQ(s.payload, (std::vector<Byte>{0xA1, 0xB2, 0xC3}));

        // A whole plain Success status clears everything and reports true.
        EXPECT_TRUE(ErrorStatus{}.set_last_error());
        s = last_error_status();
        EXPECT_EQ(s.code, ErrorCode::Success);
        EXPECT_EQ(s.detail, nullptr);
        EXPECT_TRUE(s.payload.empty());
    });
}

// A status read from the record and stored again restores every field, payload included, over a
// later failure, and it returns false because its code is not Success.
TEST(LastError, SavedStatusIsPutBackUnchanged) {
    on_fresh_thread([] {
        ErrorStatus{ErrorCode::Vxp20Busy, "busy", 8, {1}}.set_last_error();
        const ErrorStatus saved = last_error_status();
        set_last_error(ErrorCode::NotActive, "clean-up", 0); // a clean-up step fails
        EXPECT_FALSE(saved.set_last_error());
        const ErrorStatus s = last_error_status();
        EXPECT_EQ(s.code, ErrorCode::Vxp20Busy);
        EXPECT_STREQ(s.detail, "busy");
        EXPECT_EQ(s.sys, 8u);
        EXPECT_EQ(s.payload, std::vector<Byte>{1});
    });
}

// The record round-trips through an exception: storing a NoResponse exception and reading it back
// gives the same class, detail, sys and payload.
TEST(LastError, FromExceptionAndBackToException) {
    on_fresh_thread([] {
        EXPECT_FALSE(set_last_error_from_exception(
            PortixExceptionNoResponse("no answer", 2, std::vector<Byte>{9})));
        const auto p = last_error_exception_ptr();
        ASSERT_TRUE(caught_as<PortixExceptionNoResponse>(p));
        try {
            std::rethrow_exception(p);
        } catch (const PortixException& e) {
            const ErrorStatus s = e.status();
            EXPECT_EQ(s.code, ErrorCode::NoResponse);
            EXPECT_STREQ(s.detail, "no answer");
            EXPECT_EQ(s.sys, 2u);
            EXPECT_EQ(s.payload, std::vector<Byte>{9});
        }

        // A plain exception holding Success counts as success.
        EXPECT_TRUE(set_last_error_from_exception(PortixException(ErrorStatus{})));
    });
}

// Each executor_errc maps to its own code with no detail. An unknown errc gives Failure with a
// fixed detail and the errc stored unsigned in sys.
TEST(LastError, FromExecutorError) {
    on_fresh_thread([] {
        EXPECT_EQ(
            set_last_error_from_executor_error(executor_error(executor_errc::capture_expired)),
            ErrorCode::CaptureExpired);
        EXPECT_EQ(last_error_status().code, ErrorCode::CaptureExpired);
        EXPECT_EQ(
            set_last_error_from_executor_error(executor_error(executor_errc::invalid_executor)),
            ErrorCode::InvalidExecutor);
        EXPECT_EQ(last_error_status().code, ErrorCode::InvalidExecutor);
        EXPECT_EQ(
            set_last_error_from_executor_error(executor_error(executor_errc::job_queue_stopped)),
            ErrorCode::JobQueueStopped);
        EXPECT_EQ(last_error_status().code, ErrorCode::JobQueueStopped);
        EXPECT_EQ(last_error_status().detail, nullptr);

        EXPECT_EQ(set_last_error_from_executor_error(executor_error(-4)), ErrorCode::Failure);
        const ErrorStatus s = last_error_status();
        EXPECT_STREQ(s.detail, "unexpected executor_errc value");
        EXPECT_EQ(s.sys, 4294967292u); // -4 as an unsigned 32-bit number
    });
}

} // namespace
} // namespace ffbtest::core
