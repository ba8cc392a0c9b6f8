/*
 * Declares the Windows Runtime Bluetooth, device-enumeration and radio interfaces at the ABI
 * level, so the library can call them through vtables as pure virtual STDMETHODCALLTYPE methods
 * that return an HRESULT and pass results through out pointers. Enums mirror the runtime's numeric
 * values, and tag structs stand in for runtime classes wherever a generic type needs one. The
 * types chain from a statics interface (device lookup, watcher creation, radio listing) to an
 * async operation that yields a device, then to services, characteristics and descriptors with
 * their read, write and notification calls. Each interface defined here is bound to its interface
 * identifier by the declarations after the namespace, which lets code ask an object for it by
 * type.
 */
#pragma once
// Our declarations of the runtime Bluetooth classes the library uses: LE and
// classic devices, GATT services, characteristics and descriptors, the
// advertisement watcher, device enumeration and radios. Interfaces keep
// their runtime names and method order; a tag type named after each runtime
// class (BluetoothLEDevice, GattReadResult, ...) is the argument of the
// generic interfaces: IAsyncOperation<BluetoothLEDevice>. Interfaces that
// only appear in a method the library never calls are left incomplete.
#include "platform/WinRT.hpp"
#include "platform/WinRTStreams.hpp"

namespace platform::winrt {

// ---- enums ---------------------------------------------------------------------

enum class BluetoothConnectionStatus : std::int32_t { Disconnected = 0, Connected = 1 };
// Each enum keeps the runtime's underlying type and numeric values because values cross the ABI as
// raw integers: Connected arrives as 1, so renumbering an enumerator would misread it without any
// error. The macro pairs the enum with its full runtime type name.
PLATFORM_WINRT_ENUM(BluetoothConnectionStatus,
                    "Windows.Devices.Bluetooth.BluetoothConnectionStatus")
enum class BluetoothCacheMode : std::int32_t { Cached = 0, Uncached = 1 };
// Passed to the WithCacheMode variants of reads and of service and characteristic queries. Cached
// is 0, so a zero-initialised mode means cached.
PLATFORM_WINRT_ENUM(BluetoothCacheMode, "Windows.Devices.Bluetooth.BluetoothCacheMode")
enum class BluetoothAddressType : std::int32_t { Public = 0, Random = 1, Unspecified = 2 };
// Goes with a 64-bit address in FromBluetoothAddressWithBluetoothAddressTypeAsync and the matching
// selector call, and tells a public address from a random one.
PLATFORM_WINRT_ENUM(BluetoothAddressType, "Windows.Devices.Bluetooth.BluetoothAddressType")

enum class GattCommunicationStatus : std::int32_t {
    // Success is 0 here, unlike GattOpenStatus and DeviceAccessStatus, where 0 is Unspecified and
    // success is 1. A check must therefore compare against the named value rather than test for
    // zero.
    Success = 0,
    Unreachable = 1,
    ProtocolError = 2,
    AccessDenied = 3,
};
// Returned by the read, write and query result interfaces below. It is also the direct result of
// the plain WriteValue calls and of the configuration-descriptor write.
PLATFORM_WINRT_ENUM(GattCommunicationStatus,
                    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattCommunicationStatus")
enum class GattOpenStatus : std::int32_t {
    Unspecified = 0,
    Success = 1,
    AlreadyOpened = 2,
    NotFound = 3,
    SharingViolation = 4,
    AccessDenied = 5,
};
// The outcome of IGattDeviceService3::OpenAsync. AlreadyOpened (2) is a separate value from
// Success (1), so a check that accepts only 1 treats an already-open service as a failure.
PLATFORM_WINRT_ENUM(GattOpenStatus,
                    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattOpenStatus")
enum class GattSharingMode : std::int32_t {
    Unspecified = 0,
    Exclusive = 1,
    SharedReadOnly = 2,
    SharedReadAndWrite = 3,
};
// Requested through OpenAsync and read back through get_SharingMode, both on IGattDeviceService3.
PLATFORM_WINRT_ENUM(GattSharingMode,
                    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattSharingMode")
enum class GattWriteOption : std::int32_t { WriteWithResponse = 0, WriteWithoutResponse = 1 };
// Chosen per call in WriteValueWithOptionAsync and in the WithResultAndOption write.
// WriteWithResponse is 0.
PLATFORM_WINRT_ENUM(GattWriteOption,
                    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattWriteOption")
enum class GattClientCharacteristicConfigurationDescriptorValue : std::int32_t {
    // Written to a characteristic's configuration descriptor to turn on notifications (1) or
    // indications (2); None (0) turns both off.
    None = 0,
    Notify = 1,
    Indicate = 2,
};
PLATFORM_WINRT_ENUM(GattClientCharacteristicConfigurationDescriptorValue,
                    "Windows.Devices.Bluetooth.GenericAttributeProfile."
                    "GattClientCharacteristicConfigurationDescriptorValue")
// A bit set.
enum class GattCharacteristicProperties : std::uint32_t {
    None = 0,
    Broadcast = 0x1,
    Read = 0x2,
    WriteWithoutResponse = 0x4,
    Write = 0x8,
    Notify = 0x10,
    Indicate = 0x20,
    AuthenticatedSignedWrites = 0x40,
    ExtendedProperties = 0x80,
    ReliableWrites = 0x100,
    WritableAuxiliaries = 0x200,
};
// Read and set on both characteristics and descriptors. The values rise from plain to combined
// requirements, and 3 is numerically 1 | 2, authentication plus encryption.
enum class GattProtectionLevel : std::int32_t {
    Plain = 0,
    AuthenticationRequired = 1,
    EncryptionRequired = 2,
    EncryptionAndAuthenticationRequired = 3,
};
PLATFORM_WINRT_ENUM(GattProtectionLevel,
                    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattProtectionLevel")

enum class DeviceAccessStatus : std::int32_t {
    Unspecified = 0,
    Allowed = 1,
    DeniedByUser = 2,
    DeniedBySystem = 3,
};
// The result of the RequestAccessAsync calls on an LE device and on a service. Allowed is 1, and 0
// is Unspecified rather than success.
PLATFORM_WINRT_ENUM(DeviceAccessStatus, "Windows.Devices.Enumeration.DeviceAccessStatus")
enum class DeviceWatcherStatus : std::int32_t {
    Created = 0,
    Started = 1,
    EnumerationCompleted = 2,
    Stopping = 3,
    Stopped = 4,
    Aborted = 5,
};
// Reported by IDeviceWatcher::get_Status. Unlike the advertisement watcher's status, this enum has
// EnumerationCompleted at 2, so Stopping, Stopped and Aborted sit one higher (3, 4, 5). The two
// enums therefore cannot share numeric checks.
PLATFORM_WINRT_ENUM(DeviceWatcherStatus, "Windows.Devices.Enumeration.DeviceWatcherStatus")
enum class DeviceClass : std::int32_t {
    All = 0,
    AudioCapture = 1,
    AudioRender = 2,
    PortableStorageDevice = 3,
    VideoCapture = 4,
    ImageScanner = 5,
    Location = 6,
};
// Appears only in the DeviceClass overloads of FindAll and CreateWatcher; All is 0.
PLATFORM_WINRT_ENUM(DeviceClass, "Windows.Devices.Enumeration.DeviceClass")

enum class BluetoothLEAdvertisementWatcherStatus : std::int32_t {
    Created = 0,
    Started = 1,
    Stopping = 2,
    Stopped = 3,
    Aborted = 4,
};
// The advertisement watcher's state from get_Status. Stopped is 3 here but 4 in
// DeviceWatcherStatus.
PLATFORM_WINRT_ENUM(BluetoothLEAdvertisementWatcherStatus,
                    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcherStatus")
enum class BluetoothLEScanningMode : std::int32_t { Passive = 0, Active = 1, None = 2 };
// Set with put_ScanningMode. With Active, the scanner sends scan requests, and the replies arrive
// as advertisements whose type is ScanResponse (4).
PLATFORM_WINRT_ENUM(BluetoothLEScanningMode,
                    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEScanningMode")
enum class BluetoothLEAdvertisementType : std::int32_t {
    ConnectableUndirected = 0,
    ConnectableDirected = 1,
    ScannableUndirected = 2,
    NonConnectableUndirected = 3,
    ScanResponse = 4,
    Extended = 5,
};
// Carried by each received advertisement through get_AdvertisementType.
PLATFORM_WINRT_ENUM(BluetoothLEAdvertisementType,
                    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementType")

enum class RadioAccessStatus : std::int32_t {
    Unspecified = 0,
    Allowed = 1,
    DeniedByUser = 2,
    DeniedBySystem = 3,
};
// The result of both RequestAccessAsync on the radio statics and SetStateAsync on a radio. Its
// numbering matches DeviceAccessStatus, but it is a distinct type and the two do not convert
// implicitly.
PLATFORM_WINRT_ENUM(RadioAccessStatus, "Windows.Devices.Radios.RadioAccessStatus")
enum class RadioState : std::int32_t { Unknown = 0, On = 1, Off = 2, Disabled = 3 };
// Read through IRadio::get_State and passed to SetStateAsync. Disabled (3) is a separate value
// from Off (2).
PLATFORM_WINRT_ENUM(RadioState, "Windows.Devices.Radios.RadioState")
enum class RadioKind : std::int32_t {
    Other = 0,
    WiFi = 1,
    MobileBroadband = 2,
    Bluetooth = 3,
    FM = 4,
};
// Lets code pick the Bluetooth radio (3) out of the list that GetRadiosAsync yields, by calling
// get_Kind on each entry.
PLATFORM_WINRT_ENUM(RadioKind, "Windows.Devices.Radios.RadioKind")

// ---- interfaces that only appear in calls the library does not make ------------

struct IDeviceAccessInformation;
struct IGattSession;
struct IHostName;
struct IBluetoothClassOfDevice;
struct IBluetoothSignalStrengthFilter;
struct IBluetoothLEAdvertisementFilter;
struct IBluetoothLEAppearance;
struct IEnclosureLocation;

// ---- runtime class tags ----------------------------------------------------------

#define PLATFORM_WINRT_RUNTIME_CLASS(name, interface, runtime_name)                                \
    struct interface;                                                                              \
    struct name {                                                                                  \
        using default_interface = interface;                                                       \
        static constexpr const char* class_name = runtime_name;                                    \
    };

// Each expansion forward-declares the interface and defines a tag whose default_interface names
// it. This lets generic arguments such as IAsyncOperation<GattReadResult> be written before the
// interface itself is defined further down. class_name holds the runtime class's full dotted name.
PLATFORM_WINRT_RUNTIME_CLASS(BluetoothLEDevice, IBluetoothLEDevice,
                             "Windows.Devices.Bluetooth.BluetoothLEDevice")
PLATFORM_WINRT_RUNTIME_CLASS(BluetoothDevice, IBluetoothDevice,
                             "Windows.Devices.Bluetooth.BluetoothDevice")
PLATFORM_WINRT_RUNTIME_CLASS(GattDeviceService, IGattDeviceService,
                             "Windows.Devices.Bluetooth.GenericAttributeProfile.GattDeviceService")
PLATFORM_WINRT_RUNTIME_CLASS(
    GattDeviceServicesResult, IGattDeviceServicesResult,
    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattDeviceServicesResult")
PLATFORM_WINRT_RUNTIME_CLASS(GattCharacteristic, IGattCharacteristic,
                             "Windows.Devices.Bluetooth.GenericAttributeProfile.GattCharacteristic")
PLATFORM_WINRT_RUNTIME_CLASS(
    GattCharacteristicsResult, IGattCharacteristicsResult,
    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattCharacteristicsResult")
PLATFORM_WINRT_RUNTIME_CLASS(GattDescriptor, IGattDescriptor,
                             "Windows.Devices.Bluetooth.GenericAttributeProfile.GattDescriptor")
PLATFORM_WINRT_RUNTIME_CLASS(GattReadResult, IGattReadResult,
                             "Windows.Devices.Bluetooth.GenericAttributeProfile.GattReadResult")
PLATFORM_WINRT_RUNTIME_CLASS(GattWriteResult, IGattWriteResult,
                             "Windows.Devices.Bluetooth.GenericAttributeProfile.GattWriteResult")
PLATFORM_WINRT_RUNTIME_CLASS(
    GattValueChangedEventArgs, IGattValueChangedEventArgs,
    "Windows.Devices.Bluetooth.GenericAttributeProfile.GattValueChangedEventArgs")
PLATFORM_WINRT_RUNTIME_CLASS(
    BluetoothLEAdvertisementWatcher, IBluetoothLEAdvertisementWatcher,
    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcher")
PLATFORM_WINRT_RUNTIME_CLASS(
    BluetoothLEAdvertisementReceivedEventArgs, IBluetoothLEAdvertisementReceivedEventArgs,
    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementReceivedEventArgs")
PLATFORM_WINRT_RUNTIME_CLASS(
    BluetoothLEAdvertisementWatcherStoppedEventArgs,
    IBluetoothLEAdvertisementWatcherStoppedEventArgs,
    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementWatcherStoppedEventArgs")
PLATFORM_WINRT_RUNTIME_CLASS(BluetoothLEAdvertisement, IBluetoothLEAdvertisement,
                             "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisement")
PLATFORM_WINRT_RUNTIME_CLASS(
    BluetoothLEAdvertisementDataSection, IBluetoothLEAdvertisementDataSection,
    "Windows.Devices.Bluetooth.Advertisement.BluetoothLEAdvertisementDataSection")
PLATFORM_WINRT_RUNTIME_CLASS(BluetoothLEManufacturerData, IBluetoothLEManufacturerData,
                             "Windows.Devices.Bluetooth.Advertisement.BluetoothLEManufacturerData")
PLATFORM_WINRT_RUNTIME_CLASS(DeviceWatcher, IDeviceWatcher,
                             "Windows.Devices.Enumeration.DeviceWatcher")
PLATFORM_WINRT_RUNTIME_CLASS(DeviceInformation, IDeviceInformation,
                             "Windows.Devices.Enumeration.DeviceInformation")
PLATFORM_WINRT_RUNTIME_CLASS(DeviceInformationUpdate, IDeviceInformationUpdate,
                             "Windows.Devices.Enumeration.DeviceInformationUpdate")
PLATFORM_WINRT_RUNTIME_CLASS(Radio, IRadio, "Windows.Devices.Radios.Radio")
#undef PLATFORM_WINRT_RUNTIME_CLASS

// Device properties as the enumeration hands them out.
using IPropertyMapView = IMapView<HSTRING, IInspectable*>;

// ---- GATT --------------------------------------------------------------------------

struct IGattReadResult : IInspectable {
    // Like every getter in this file that hands out an interface, get_Value passes one reference
    // to the caller, who must Release the buffer after use, following the COM convention these
    // signatures use.
    virtual HRESULT STDMETHODCALLTYPE get_Status(GattCommunicationStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(IBuffer** value) = 0;
};

struct IGattWriteResult : IInspectable {
    // Same status numbering as the read result, where Success is 0.
    virtual HRESULT STDMETHODCALLTYPE get_Status(GattCommunicationStatus* status) = 0;
    // IReference is the runtime's boxed optional value, so this pointer can come back null when no
    // protocol error byte was reported. When present, it holds one unsigned byte.
    virtual HRESULT STDMETHODCALLTYPE get_ProtocolError(IReference<std::uint8_t>** error) = 0;
};

struct IGattValueChangedEventArgs : IInspectable {
    // Delivered to ValueChanged handlers, one per notification or indication. The buffer holds the
    // new bytes of the characteristic that raised the event.
    virtual HRESULT STDMETHODCALLTYPE get_CharacteristicValue(IBuffer** value) = 0;
    // DateTime counts 100-nanosecond ticks, so two timestamps one millisecond apart differ by
    // 10,000.
    virtual HRESULT STDMETHODCALLTYPE get_Timestamp(DateTime* timestamp) = 0;
};

// Descriptors share the read and write shape of characteristics but have no write option, no
// configuration-descriptor helpers and no events. The plain write completes with only a status.
struct IGattDescriptor : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_ProtectionLevel(GattProtectionLevel* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ProtectionLevel(GattProtectionLevel level) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uuid(GUID* uuid) = 0;
    // The attribute handle is the 16-bit ATT handle, so it tells apart two descriptors that share
    // a UUID.
    virtual HRESULT STDMETHODCALLTYPE get_AttributeHandle(UINT16* handle) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    ReadValueAsync(IAsyncOperation<GattReadResult>** operation) = 0;
    // The mode picks Cached or Uncached; with Uncached the value comes from the device rather than
    // from a stored copy. The plain ReadValueAsync takes no mode.
    virtual HRESULT STDMETHODCALLTYPE ReadValueWithCacheModeAsync(
        BluetoothCacheMode mode, IAsyncOperation<GattReadResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    WriteValueAsync(IBuffer* value, IAsyncOperation<GattCommunicationStatus>** operation) = 0;
};

struct IGattCharacteristic : IInspectable {
    // A synchronous lookup by UUID that returns a view directly rather than an async operation.
    virtual HRESULT STDMETHODCALLTYPE GetDescriptors(GUID uuid,
                                                     IVectorView<GattDescriptor>** descriptors) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_CharacteristicProperties(GattCharacteristicProperties* properties) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProtectionLevel(GattProtectionLevel* level) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ProtectionLevel(GattProtectionLevel level) = 0;
    // The HSTRING returned here, as from every HSTRING getter in this file, belongs to the caller,
    // who must delete it. A null HSTRING is the runtime's empty string.
    virtual HRESULT STDMETHODCALLTYPE get_UserDescription(HSTRING* description) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uuid(GUID* uuid) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AttributeHandle(UINT16* handle) = 0;
    // Typed as a bare IInspectable** so that the slot sits at its runtime position without naming
    // a result type. Every later method in the table depends on that position.
    virtual HRESULT STDMETHODCALLTYPE get_PresentationFormats(IInspectable** formats) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    ReadValueAsync(IAsyncOperation<GattReadResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadValueWithCacheModeAsync(
        BluetoothCacheMode mode, IAsyncOperation<GattReadResult>** operation) = 0;
    // Completes with only a status. A write that needs the protocol error byte goes through the
    // WithResult variants on IGattCharacteristic3, which complete with a GattWriteResult.
    virtual HRESULT STDMETHODCALLTYPE
    WriteValueAsync(IBuffer* value, IAsyncOperation<GattCommunicationStatus>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    WriteValueWithOptionAsync(IBuffer* value, GattWriteOption option,
                              IAsyncOperation<GattCommunicationStatus>** operation) = 0;
    // Another bare IInspectable** slot that holds its position in the table.
    virtual HRESULT STDMETHODCALLTYPE
    ReadClientCharacteristicConfigurationDescriptorAsync(IInspectable** operation) = 0;
    // Writing Notify or Indicate here makes the device start sending values. Handlers registered
    // through add_ValueChanged then receive them as GattValueChangedEventArgs.
    virtual HRESULT STDMETHODCALLTYPE WriteClientCharacteristicConfigurationDescriptorAsync(
        GattClientCharacteristicConfigurationDescriptorValue value,
        IAsyncOperation<GattCommunicationStatus>** operation) = 0;
    // The token written here is the only handle that remove_ValueChanged accepts. Under the COM
    // event convention, the runtime holds a reference to the handler until it is removed.
    virtual HRESULT STDMETHODCALLTYPE
    add_ValueChanged(ITypedEventHandler<GattCharacteristic, GattValueChangedEventArgs>* handler,
                     EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ValueChanged(EventRegistrationToken token) = 0;
};

struct IGattDescriptorsResult;

// Reached from a characteristic object by asking it for this interface, since IGattCharacteristic
// lacks these methods. The four descriptor queries are bare IInspectable** slots that only hold
// their positions.
struct IGattCharacteristic3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetDescriptorsAsync(IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetDescriptorsWithCacheModeAsync(BluetoothCacheMode mode, IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescriptorsForUuidAsync(GUID uuid,
                                                                 IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDescriptorsForUuidWithCacheModeAsync(
        GUID uuid, BluetoothCacheMode mode, IInspectable** operation) = 0;
    // Completes with a GattWriteResult, which adds the optional protocol error byte to the status.
    virtual HRESULT STDMETHODCALLTYPE
    WriteValueWithResultAsync(IBuffer* value, IAsyncOperation<GattWriteResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteValueWithResultAndOptionAsync(
        IBuffer* value, GattWriteOption option, IAsyncOperation<GattWriteResult>** operation) = 0;
    // The same configuration-descriptor write as on IGattCharacteristic, but it completes with a
    // GattWriteResult instead of a bare status.
    virtual HRESULT STDMETHODCALLTYPE
    WriteClientCharacteristicConfigurationDescriptorWithResultAsync(
        GattClientCharacteristicConfigurationDescriptorValue value,
        IAsyncOperation<GattWriteResult>** operation) = 0;
};

// The outcome of a characteristics query. The list is read from get_Characteristics, and the
// status uses GattCommunicationStatus, where Success is 0.
struct IGattCharacteristicsResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Status(GattCommunicationStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProtocolError(IReference<std::uint8_t>** error) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_Characteristics(IVectorView<GattCharacteristic>** characteristics) = 0;
};

// The GUID lookups here return views synchronously; the async discovery calls live on
// IGattDeviceService3.
struct IGattDeviceService : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    GetCharacteristics(GUID uuid, IVectorView<GattCharacteristic>** characteristics) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetIncludedServices(GUID uuid, IVectorView<GattDeviceService>** services) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uuid(GUID* uuid) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AttributeHandle(UINT16* handle) = 0;
};

// Obtained from the same service object as IGattDeviceService by asking for this interface.
// OpenAsync takes a sharing mode and completes with a GattOpenStatus.
struct IGattDeviceService3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    get_DeviceAccessInformation(IDeviceAccessInformation** information) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Session(IGattSession** session) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SharingMode(GattSharingMode* mode) = 0;
    // Completes with a DeviceAccessStatus, where Allowed is 1 and 0 means Unspecified.
    virtual HRESULT STDMETHODCALLTYPE
    RequestAccessAsync(IAsyncOperation<DeviceAccessStatus>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE OpenAsync(GattSharingMode mode,
                                                IAsyncOperation<GattOpenStatus>** operation) = 0;
    // Each query here comes in four forms, in this order: all, all with a cache mode, one UUID,
    // and one UUID with a cache mode. Each form completes with a result whose status and list are
    // read separately.
    virtual HRESULT STDMETHODCALLTYPE
    GetCharacteristicsAsync(IAsyncOperation<GattCharacteristicsResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristicsWithCacheModeAsync(
        BluetoothCacheMode mode, IAsyncOperation<GattCharacteristicsResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristicsForUuidAsync(
        GUID uuid, IAsyncOperation<GattCharacteristicsResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharacteristicsForUuidWithCacheModeAsync(
        GUID uuid, BluetoothCacheMode mode,
        IAsyncOperation<GattCharacteristicsResult>** operation) = 0;
    // Included services come back as a GattDeviceServicesResult, the same result type that the
    // device-level service queries produce.
    virtual HRESULT STDMETHODCALLTYPE
    GetIncludedServicesAsync(IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIncludedServicesWithCacheModeAsync(
        BluetoothCacheMode mode, IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIncludedServicesForUuidAsync(
        GUID uuid, IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIncludedServicesForUuidWithCacheModeAsync(
        GUID uuid, BluetoothCacheMode mode,
        IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
};

// The outcome of a service query at device or service level; get_Services holds the list.
struct IGattDeviceServicesResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Status(GattCommunicationStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProtocolError(IReference<std::uint8_t>** error) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Services(IVectorView<GattDeviceService>** services) = 0;
};

// ---- devices -------------------------------------------------------------------------

struct IBluetoothLEDevice : IInspectable {
    // The id string is the form that IBluetoothLEDeviceStatics::FromIdAsync accepts, so it can be
    // stored and used to reopen the device.
    virtual HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_GattServices(IVectorView<GattDeviceService>** services) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionStatus(BluetoothConnectionStatus* status) = 0;
    // Holds the 48-bit Bluetooth address in the low bits, with the first byte most significant.
    // AA:BB:CC:DD:EE:FF reads as 0xAABBCCDDEEFF, and the top 16 bits are zero.
    virtual HRESULT STDMETHODCALLTYPE get_BluetoothAddress(UINT64* address) = 0;
    // Hands back the interface pointer directly rather than an async operation or a view.
    virtual HRESULT STDMETHODCALLTYPE GetGattService(GUID uuid, IGattDeviceService** service) = 0;
    // NameChanged, GattServicesChanged and ConnectionStatusChanged pass an untyped IInspectable*
    // argument. A handler therefore reads the new name, service list or status from the sender,
    // the device itself.
    virtual HRESULT STDMETHODCALLTYPE
    add_NameChanged(ITypedEventHandler<BluetoothLEDevice, IInspectable*>* handler,
                    EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_GattServicesChanged(ITypedEventHandler<BluetoothLEDevice, IInspectable*>* handler,
                            EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_GattServicesChanged(EventRegistrationToken token) = 0;
    // Pairs with get_ConnectionStatus: the event says the status changed, and the getter says what
    // it changed to.
    virtual HRESULT STDMETHODCALLTYPE
    add_ConnectionStatusChanged(ITypedEventHandler<BluetoothLEDevice, IInspectable*>* handler,
                                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_ConnectionStatusChanged(EventRegistrationToken token) = 0;
};

// Async service discovery and access requests for an LE device, reached by asking the device
// object for this interface. Each discovery form completes with a GattDeviceServicesResult.
struct IBluetoothLEDevice3 : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    get_DeviceAccessInformation(IDeviceAccessInformation** information) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    RequestAccessAsync(IAsyncOperation<DeviceAccessStatus>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetGattServicesAsync(IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGattServicesWithCacheModeAsync(
        BluetoothCacheMode mode, IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGattServicesForUuidAsync(
        GUID uuid, IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGattServicesForUuidWithCacheModeAsync(
        GUID uuid, BluetoothCacheMode mode,
        IAsyncOperation<GattDeviceServicesResult>** operation) = 0;
};

// Statics interfaces are reached through the runtime class's activation factory, not through an
// instance. Both lookups here complete with a BluetoothLEDevice.
struct IBluetoothLEDeviceStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    FromIdAsync(HSTRING id, IAsyncOperation<BluetoothLEDevice>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    FromBluetoothAddressAsync(UINT64 address, IAsyncOperation<BluetoothLEDevice>** operation) = 0;
    // The selector is an AQS query string of the kind that
    // IDeviceInformationStatics::CreateWatcherAqsFilter and FindAllAsyncAqsFilter take.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING* selector) = 0;
};

struct IBluetoothLEDeviceStatics2 : IInspectable {
    // Each builder here narrows the selector by one criterion: pairing state, connection status,
    // name, address, or address with its type.
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelectorFromPairingState(boolean paired,
                                                                        HSTRING* selector) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetDeviceSelectorFromConnectionStatus(BluetoothConnectionStatus status, HSTRING* selector) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelectorFromDeviceName(HSTRING name,
                                                                      HSTRING* selector) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelectorFromBluetoothAddress(UINT64 address,
                                                                            HSTRING* selector) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelectorFromBluetoothAddressWithBluetoothAddressType(
        UINT64 address, BluetoothAddressType type, HSTRING* selector) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    GetDeviceSelectorFromAppearance(IBluetoothLEAppearance* appearance, HSTRING* selector) = 0;
    // Adds the address type to the address lookup, so Public and Random addresses with the same
    // 64-bit value can be told apart.
    virtual HRESULT STDMETHODCALLTYPE FromBluetoothAddressWithBluetoothAddressTypeAsync(
        UINT64 address, BluetoothAddressType type,
        IAsyncOperation<BluetoothLEDevice>** operation) = 0;
};

// The classic device counterpart of IBluetoothLEDevice. Host name, class of device and the SDP and
// RFCOMM collections are opaque pointers here, so they can only be passed along, not inspected.
struct IBluetoothDevice : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HostName(IHostName** host_name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ClassOfDevice(IBluetoothClassOfDevice** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SdpRecords(IInspectable** records) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RfcommServices(IInspectable** services) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionStatus(BluetoothConnectionStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BluetoothAddress(UINT64* address) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_NameChanged(ITypedEventHandler<BluetoothDevice, IInspectable*>* handler,
                    EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_NameChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_SdpRecordsChanged(ITypedEventHandler<BluetoothDevice, IInspectable*>* handler,
                          EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_SdpRecordsChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_ConnectionStatusChanged(ITypedEventHandler<BluetoothDevice, IInspectable*>* handler,
                                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    remove_ConnectionStatusChanged(EventRegistrationToken token) = 0;
};

// The same lookup shape as the LE statics plus a host-name form; each lookup completes with a
// BluetoothDevice.
struct IBluetoothDeviceStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE FromIdAsync(HSTRING id,
                                                  IAsyncOperation<BluetoothDevice>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    FromHostNameAsync(IHostName* host_name, IAsyncOperation<BluetoothDevice>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    FromBluetoothAddressAsync(UINT64 address, IAsyncOperation<BluetoothDevice>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING* selector) = 0;
};

// ---- advertisements ------------------------------------------------------------------

struct IBluetoothLEAdvertisementDataSection : IInspectable {
    // DataType is the one-byte type of an advertising data structure, and get_Data holds the bytes
    // that follow it.
    virtual HRESULT STDMETHODCALLTYPE get_DataType(BYTE* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DataType(BYTE type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Data(IBuffer** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Data(IBuffer* data) = 0;
};

struct IBluetoothLEManufacturerData : IInspectable {
    // CompanyId is the 16-bit identifier that opens manufacturer-specific data, and get_Data holds
    // the bytes after it.
    virtual HRESULT STDMETHODCALLTYPE get_CompanyId(UINT16* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_CompanyId(UINT16 id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Data(IBuffer** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Data(IBuffer* data) = 0;
};

// The three collection getters return mutable IVector collections, while the two filtered lookups
// return read-only views.
struct IBluetoothLEAdvertisement : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Flags(IInspectable** flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Flags(IInspectable* flags) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocalName(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_LocalName(HSTRING name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ServiceUuids(IVector<GUID>** uuids) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_ManufacturerData(IVector<BluetoothLEManufacturerData>** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_DataSections(IVector<BluetoothLEAdvertisementDataSection>** sections) = 0;
    // Returns only the entries whose CompanyId matches, which can be an empty view.
    virtual HRESULT STDMETHODCALLTYPE GetManufacturerDataByCompanyId(
        UINT16 company, IVectorView<BluetoothLEManufacturerData>** data) = 0;
    // Filters data sections by type byte; a type absent from the advertisement gives an empty
    // view.
    virtual HRESULT STDMETHODCALLTYPE
    GetSectionsByType(BYTE type, IVectorView<BluetoothLEAdvertisementDataSection>** sections) = 0;
};

// One of these arrives per received packet, delivered through the watcher's Received event.
struct IBluetoothLEAdvertisementReceivedEventArgs : IInspectable {
    // A signed value in dBm, typically negative; a weaker signal is further from zero, so -90 is
    // weaker than -60.
    virtual HRESULT STDMETHODCALLTYPE get_RawSignalStrengthInDBm(INT16* strength) = 0;
    // Uses the same 48-bit-in-64 encoding as IBluetoothLEDevice::get_BluetoothAddress, so it can
    // be passed straight to FromBluetoothAddressAsync.
    virtual HRESULT STDMETHODCALLTYPE get_BluetoothAddress(UINT64* address) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AdvertisementType(BluetoothLEAdvertisementType* type) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Timestamp(DateTime* timestamp) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_Advertisement(IBluetoothLEAdvertisement** advertisement) = 0;
};

struct IBluetoothLEAdvertisementWatcherStoppedEventArgs : IInspectable {
    // The stop reason arrives as a raw INT32 rather than a named enum, so 0 and other codes are
    // compared as plain integers.
    virtual HRESULT STDMETHODCALLTYPE get_Error(INT32* error) = 0;
};

// Created by activating the runtime class, configured through the put_ methods, and then started.
// Received fires per advertisement and Stopped fires when scanning ends.
struct IBluetoothLEAdvertisementWatcher : IInspectable {
    // The sampling and out-of-range limits are read-only TimeSpan values in 100-nanosecond units,
    // so one second reads as 10,000,000.
    virtual HRESULT STDMETHODCALLTYPE get_MinSamplingInterval(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MaxSamplingInterval(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MinOutOfRangeTimeout(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MaxOutOfRangeTimeout(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(BluetoothLEAdvertisementWatcherStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ScanningMode(BluetoothLEScanningMode* mode) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ScanningMode(BluetoothLEScanningMode mode) = 0;
    // The filters are typed with incomplete interfaces, so they can be fetched and replaced as
    // opaque pointers but not configured through this file.
    virtual HRESULT STDMETHODCALLTYPE
    get_SignalStrengthFilter(IBluetoothSignalStrengthFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_SignalStrengthFilter(IBluetoothSignalStrengthFilter* filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_AdvertisementFilter(IBluetoothLEAdvertisementFilter** filter) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    put_AdvertisementFilter(IBluetoothLEAdvertisementFilter* filter) = 0;
    // Start and Stop report only whether the request was accepted; the watcher's state afterwards
    // shows in get_Status and in the Stopped event.
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    // The Received and Stopped registrations each return their own token, and each token must be
    // kept for its matching remove_ call.
    virtual HRESULT STDMETHODCALLTYPE
    add_Received(ITypedEventHandler<BluetoothLEAdvertisementWatcher,
                                    BluetoothLEAdvertisementReceivedEventArgs>* handler,
                 EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Received(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_Stopped(ITypedEventHandler<BluetoothLEAdvertisementWatcher,
                                   BluetoothLEAdvertisementWatcherStoppedEventArgs>* handler,
                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Stopped(EventRegistrationToken token) = 0;
};

// ---- device enumeration ------------------------------------------------------------

struct IDeviceInformationUpdate : IInspectable {
    // An update carries only an id and the changed properties, so a listener matches it to the
    // DeviceInformation it got from Added by comparing ids.
    virtual HRESULT STDMETHODCALLTYPE get_Id(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IPropertyMapView** properties) = 0;
};

struct IDeviceInformation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Id(HSTRING* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsEnabled(boolean* enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsDefault(boolean* is_default) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EnclosureLocation(IEnclosureLocation** location) = 0;
    // Properties come as the read-only IPropertyMapView declared above, from property name to
    // boxed value, so each value must be unboxed from its IInspectable before use.
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IPropertyMapView** properties) = 0;
    // Merges an update from the Updated event into this object, after which get_Properties
    // reflects the new values.
    virtual HRESULT STDMETHODCALLTYPE Update(IDeviceInformationUpdate* update) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetThumbnailAsync(IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGlyphThumbnailAsync(IInspectable** operation) = 0;
};

// Added brings a full DeviceInformation, while Updated and Removed bring a
// DeviceInformationUpdate. EnumerationCompleted marks the end of the initial sweep and Stopped the
// end of watching, and neither has a typed payload.
struct IDeviceWatcher : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    add_Added(ITypedEventHandler<DeviceWatcher, DeviceInformation>* handler,
              EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Added(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_Updated(ITypedEventHandler<DeviceWatcher, DeviceInformationUpdate>* handler,
                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Updated(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_Removed(ITypedEventHandler<DeviceWatcher, DeviceInformationUpdate>* handler,
                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Removed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_EnumerationCompleted(ITypedEventHandler<DeviceWatcher, IInspectable*>* handler,
                             EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_EnumerationCompleted(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    add_Stopped(ITypedEventHandler<DeviceWatcher, IInspectable*>* handler,
                EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Stopped(EventRegistrationToken token) = 0;
    // Uses the DeviceWatcherStatus numbering, where EnumerationCompleted sits between Started and
    // Stopping.
    virtual HRESULT STDMETHODCALLTYPE get_Status(DeviceWatcherStatus* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
};

// The entry point for enumeration, reached through the DeviceInformation activation factory. The
// FindAll forms are bare IInspectable** slots, so the typed path is CreateWatcher and its
// variants.
struct IDeviceInformationStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    CreateFromIdAsync(HSTRING id, IAsyncOperation<DeviceInformation>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    CreateFromIdAsyncAdditionalProperties(HSTRING id, IIterable<HSTRING>* properties,
                                          IAsyncOperation<DeviceInformation>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllAsync(IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllAsyncDeviceClass(DeviceClass device_class,
                                                              IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllAsyncAqsFilter(HSTRING filter,
                                                            IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllAsyncAqsFilterAndAdditionalProperties(
        HSTRING filter, IIterable<HSTRING>* properties, IInspectable** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateWatcher(IDeviceWatcher** watcher) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateWatcherDeviceClass(DeviceClass device_class,
                                                               IDeviceWatcher** watcher) = 0;
    // Takes an AQS string, such as one from a GetDeviceSelector call on the Bluetooth statics, so
    // that the watcher reports only devices that match it.
    virtual HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilter(HSTRING filter,
                                                             IDeviceWatcher** watcher) = 0;
    // The named properties are requested on top of the defaults and appear in each reported
    // DeviceInformation's property map.
    virtual HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilterAndAdditionalProperties(
        HSTRING filter, IIterable<HSTRING>* properties, IDeviceWatcher** watcher) = 0;
};

// ---- radios ------------------------------------------------------------------------------

struct IRadio : IInspectable {
    // Requests a state change and completes with a RadioAccessStatus saying whether it was
    // allowed. The resulting state is then visible through get_State and StateChanged.
    virtual HRESULT STDMETHODCALLTYPE
    SetStateAsync(RadioState state, IAsyncOperation<RadioAccessStatus>** operation) = 0;
    // StateChanged carries no typed payload, so the handler reads get_State from the sender.
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(
        ITypedEventHandler<Radio, IInspectable*>* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(RadioState* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING* name) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Kind(RadioKind* kind) = 0;
};

struct IRadioStatics : IInspectable {
    // Unlike the other generic results in this file, the argument here is an interface pointer
    // type, IVectorView<Radio>*, because the operation yields a collection rather than a runtime
    // class object.
    virtual HRESULT STDMETHODCALLTYPE
    GetRadiosAsync(IAsyncOperation<IVectorView<Radio>*>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelector(HSTRING* selector) = 0;
    virtual HRESULT STDMETHODCALLTYPE FromIdAsync(HSTRING id,
                                                  IAsyncOperation<Radio>** operation) = 0;
    // Completes with the same RadioAccessStatus numbering that SetStateAsync uses, where Allowed
    // is 1.
    virtual HRESULT STDMETHODCALLTYPE
    RequestAccessAsync(IAsyncOperation<RadioAccessStatus>** operation) = 0;
};

} // namespace platform::winrt

// clang-format off
__CRT_UUID_DECL(platform::winrt::IGattReadResult, 0x63a66f08, 0x1aea, 0x4c4c, 0xa5, 0x0f, 0x97, 0xba, 0xe4, 0x74, 0xb3, 0x48)
__CRT_UUID_DECL(platform::winrt::IGattWriteResult, 0x4991ddb1, 0xcb2b, 0x44f7, 0x99, 0xfc, 0xd2, 0x9a, 0x28, 0x71, 0xdc, 0x9b)
__CRT_UUID_DECL(platform::winrt::IGattValueChangedEventArgs, 0xd21bdb54, 0x06e3, 0x4ed8, 0xa2, 0x63, 0xac, 0xfa, 0xc8, 0xba, 0x73, 0x13)
__CRT_UUID_DECL(platform::winrt::IGattDescriptor, 0x92055f2b, 0x8084, 0x4344, 0xb4, 0xc2, 0x28, 0x4d, 0xe1, 0x9a, 0x85, 0x06)
__CRT_UUID_DECL(platform::winrt::IGattCharacteristic, 0x59cb50c1, 0x5934, 0x4f68, 0xa1, 0x98, 0xeb, 0x86, 0x4f, 0xa4, 0x4e, 0x6b)
__CRT_UUID_DECL(platform::winrt::IGattCharacteristic3, 0x3f3c663e, 0x93d4, 0x406b, 0xb8, 0x17, 0xdb, 0x81, 0xf8, 0xed, 0x53, 0xb3)
__CRT_UUID_DECL(platform::winrt::IGattCharacteristicsResult, 0x1194945c, 0xb257, 0x4f3e, 0x9d, 0xb7, 0xf6, 0x8b, 0xc9, 0xa9, 0xae, 0xf2)
__CRT_UUID_DECL(platform::winrt::IGattDeviceService, 0xac7b7c05, 0xb33c, 0x47cf, 0x99, 0x0f, 0x6b, 0x8f, 0x55, 0x77, 0xdf, 0x71)
__CRT_UUID_DECL(platform::winrt::IGattDeviceService3, 0xb293a950, 0x0c53, 0x437c, 0xa9, 0xb3, 0x5c, 0x32, 0x10, 0xc6, 0xe5, 0x69)
__CRT_UUID_DECL(platform::winrt::IGattDeviceServicesResult, 0x171dd3ee, 0x016d, 0x419d, 0x83, 0x8a, 0x57, 0x6c, 0xf4, 0x75, 0xa3, 0xd8)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEDevice, 0xb5ee2f7b, 0x4ad8, 0x4642, 0xac, 0x48, 0x80, 0xa0, 0xb5, 0x00, 0xe8, 0x87)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEDevice3, 0xaee9e493, 0x44ac, 0x40dc, 0xaf, 0x33, 0xb2, 0xc1, 0x3c, 0x01, 0xca, 0x46)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEDeviceStatics, 0xc8cf1a19, 0xf0b6, 0x4bf0, 0x86, 0x89, 0x41, 0x30, 0x3d, 0xe2, 0xd9, 0xf4)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEDeviceStatics2, 0x5f12c06b, 0x3bac, 0x43e8, 0xad, 0x16, 0x56, 0x32, 0x71, 0xbd, 0x41, 0xc2)
__CRT_UUID_DECL(platform::winrt::IBluetoothDevice, 0x2335b156, 0x90d2, 0x4a04, 0xae, 0xf5, 0x0e, 0x20, 0xb9, 0xe6, 0xb7, 0x07)
__CRT_UUID_DECL(platform::winrt::IBluetoothDeviceStatics, 0x0991df51, 0x57db, 0x4725, 0xbb, 0xd7, 0x84, 0xf6, 0x43, 0x27, 0xec, 0x2c)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEAdvertisementDataSection, 0xd7213314, 0x3a43, 0x40f9, 0xb6, 0xf0, 0x92, 0xbf, 0xef, 0xc3, 0x4a, 0xe3)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEManufacturerData, 0x912dba18, 0x6963, 0x4533, 0xb0, 0x61, 0x46, 0x94, 0xda, 0xfb, 0x34, 0xe5)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEAdvertisement, 0x066fb2b7, 0x33d1, 0x4e7d, 0x83, 0x67, 0xcf, 0x81, 0xd0, 0xf7, 0x96, 0x53)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEAdvertisementReceivedEventArgs, 0x27987ddf, 0xe596, 0x41be, 0x8d, 0x43, 0x9e, 0x67, 0x31, 0xd4, 0xa9, 0x13)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEAdvertisementWatcherStoppedEventArgs, 0xdd40f84d, 0xe7b9, 0x43e3, 0x9c, 0x04, 0x06, 0x85, 0xd0, 0x85, 0xfd, 0x8c)
__CRT_UUID_DECL(platform::winrt::IBluetoothLEAdvertisementWatcher, 0xa6ac336f, 0xf3d3, 0x4297, 0x8d, 0x6c, 0xc8, 0x1e, 0xa6, 0x62, 0x3f, 0x40)
__CRT_UUID_DECL(platform::winrt::IDeviceInformationUpdate, 0x8f315305, 0xd972, 0x44b7, 0xa3, 0x7e, 0x9e, 0x82, 0x2c, 0x78, 0x21, 0x3b)
__CRT_UUID_DECL(platform::winrt::IDeviceInformation, 0xaba0fb95, 0x4398, 0x489d, 0x8e, 0x44, 0xe6, 0x13, 0x09, 0x27, 0x01, 0x1f)
__CRT_UUID_DECL(platform::winrt::IDeviceWatcher, 0xc9eab97d, 0x8f6b, 0x4f96, 0xa9, 0xf4, 0xab, 0xc8, 0x14, 0xe2, 0x22, 0x71)
__CRT_UUID_DECL(platform::winrt::IDeviceInformationStatics, 0xc17f100e, 0x3a46, 0x4a78, 0x80, 0x13, 0x76, 0x9d, 0xc9, 0xb9, 0x73, 0x90)
__CRT_UUID_DECL(platform::winrt::IRadio, 0x252118df, 0xb33e, 0x416a, 0x87, 0x5f, 0x1c, 0xf3, 0x8a, 0xe2, 0xd8, 0x3e)
__CRT_UUID_DECL(platform::winrt::IRadioStatics, 0x5fb6a12e, 0x67cb, 0x46ae, 0xaa, 0xe9, 0x65, 0x91, 0x9f, 0x86, 0xef, 0xf4)
// clang-format on
