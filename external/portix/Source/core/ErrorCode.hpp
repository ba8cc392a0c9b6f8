/*
 * Defines the library's codes once, as an X-macro list of number and name pairs, and expands it
 * here into the ErrorCode enum. ErrorCode.cpp expands the same list into a number check and a name
 * table. A new entry must continue the numbering without a gap, and code_count in ErrorCode.cpp
 * must grow with it; otherwise the fixed-size arrays or the static_assert there stop the build.
 * HighestNumberedError is the last entry and marks the top of the range that error_code_name
 * accepts.
 */
#pragma once

#include <cstdint>

namespace portix {

// Every failure code of the library with its name; the name is also the
// suffix of the code's exception class (PortixException<Name>). Success (0)
// is not in the list because it has no exception class of its own.
// clang-format off
#define PORTIX_FAILURE_CODES(X) \
    X(1, Failure) \
    X(2, CommandResponseTooShort) \
    X(3, CouldNotOpenDevice) \
    X(4, NoResponse) \
    X(5, NotConnected) \
    X(6, CannotOpenHandleToDevice) \
    X(7, InvalidDeviceHandle) \
    X(8, Vxp10Success) \
    X(9, Vxp10InvalidSubid) \
    X(10, Vxp10InvalidAddress) \
    X(11, Vxp10InvalidValue) \
    X(12, Vxp10ConnectFail) \
    X(13, Vxp10TooManyDevices) \
    X(14, Vxp10AlreadyExists) \
    X(15, Vxp10Busy) \
    X(16, Vxp10UnknownDevice) \
    X(17, Vxp10ResourceError) \
    X(18, Vxp10RequestUnavailable) \
    X(19, Vxp10InvalidParamValue) \
    X(20, Vxp10WrongPinCode) \
    X(21, Vxp10UnknownError) \
    X(22, NotVxp20) \
    X(23, PingDidNotMatch) \
    X(24, NoFeatureSetFeature) \
    X(25, WriteExceedsCollectionSize) \
    X(26, CannotPerformBlockingWriteOnReadThread) \
    X(27, CannotPerformWriteWithoutReadThreadRunning) \
    X(28, DeviceRemoved) \
    X(29, NameTruncated) \
    X(30, FeatureNotPresent) \
    X(31, DynamicLinkError) \
    X(32, DevicePathEmpty) \
    X(33, FailedToOpenDevice) \
    X(34, CannotGetHidAttributes) \
    X(35, CannotGetPreparsedData) \
    X(36, CannotGetHidCaps) \
    X(37, NonVendorUsagePage) \
    X(38, NotVxpUsageCode) \
    X(39, WriteTimeout) \
    X(40, WriteError) \
    X(41, FailedToCreateWindow) \
    X(42, Win32PnPFailure) \
    X(43, WrongType) \
    X(44, Vxp20NoError) \
    X(45, Vxp20Unknown) \
    X(46, Vxp20InvalidArgument) \
    X(47, Vxp20OutOfRange) \
    X(48, Vxp20HwError) \
    X(49, Vxp20NotAllowed) \
    X(50, Vxp20InvalidFeatureIndex) \
    X(51, Vxp20InvalidFunctionId) \
    X(52, Vxp20Busy) \
    X(53, Vxp20Unsupported) \
    X(54, Vxp20UnknownError) \
    X(55, Abandoned) \
    X(56, CommandResponseInvalid) \
    X(57, NoMoreItems) \
    X(58, NoCapability) \
    X(59, WrongSize) \
    X(60, InvalidGroupHandle) \
    X(61, SpuriousWriteError) \
    X(62, UnexpectedException) \
    X(63, FailedToRegisterDeviceNotification) \
    X(64, FailedToRegisterSuspResumeNotification) \
    X(65, IgnoringBluetoothDevice) \
    X(66, MeshlinkFakeArrivalMismatch) \
    X(67, DataAlreadyInUse) \
    X(68, FwVersionChanged) \
    X(69, SwidConflict) \
    X(70, CannotGetHidLinkCollectionNodes) \
    X(71, NotNorvaneVendorId) \
    X(72, WriteTooShort) \
    X(73, ShuttingDown) \
    X(74, NoBluetoothRadio) \
    X(75, CannotGetBluetoothDeviceInfo) \
    X(76, FileHandleClosed) \
    X(77, InvalidConfigItem) \
    X(78, MeshlinkMaxRetryAttempts) \
    X(79, NotActive) \
    X(80, RequestCancelled) \
    X(81, InternalTooEarly) \
    X(82, NullRequest) \
    X(83, RequestAlreadyContinued) \
    X(84, CaptureExpired) \
    X(85, CookieMismatch) \
    X(86, NotConfigured) \
    X(87, NoRunLoopDelivery) \
    X(88, UnexpectedResponse) \
    X(89, Exception) \
    X(90, JobQueueStopped) \
    X(91, BrokenPromise) \
    X(92, InvalidExecutor) \
    X(93, Suspending) \
    X(94, ArbppNoError) \
    X(95, ArbppInvalidFeature) \
    X(96, ArbppInvalidFunctionId) \
    X(97, ArbppInvalidSize) \
    X(98, ArbppInvalidSwid) \
    X(99, ArbppInvalidParam) \
    X(100, ArbppTimeout) \
    X(101, ArbppLowResource) \
    X(102, ArbppNotConnected) \
    X(103, ArbppBusy) \
    X(104, ArbppNotAvailable) \
    X(105, ArbppFailed) \
    X(106, ArbppMalformed) \
    X(107, ArbppNotAuthorized) \
    X(108, ArbppUnknownError) \
    X(109, OmittedFromWhitelist) \
    X(110, HighestNumberedError)
// clang-format on

enum class ErrorCode : std::int32_t {
    // Value 0 sits at index 0 of the name table. A plain status's set_last_error returns true only
    // for this code.
    Success = 0,
// Each listed pair becomes an enumerator with its fixed number: X(5, NotConnected) becomes
// NotConnected = 5. Enum and names therefore come from one list and cannot drift apart.
#define PORTIX_ERROR_CODE_ENUMERATOR(number, name) name = number,
    PORTIX_FAILURE_CODES(PORTIX_ERROR_CODE_ENUMERATOR)
#undef PORTIX_ERROR_CODE_ENUMERATOR
};

// The static name of a code; "Unknown" for any value outside Success to
// HighestNumberedError.
const char* error_code_name(ErrorCode code) noexcept;

} // namespace portix
