#pragma once
// The Bluetooth LE GATT types and functions of BluetoothApis.dll, which the
// mingw-w64 headers do not declare. Written from the published
// documentation of the Windows Bluetooth LE API: the records keep the
// documented member order, so that the system library reads and writes
// them as it expects. The functions are never linked: the system-call layer
// looks them up at run time, so only their pointer types are declared.
#include <windows.h>

#include <cstddef>

namespace platform {

// A 16-bit Bluetooth SIG UUID or a full 128-bit one.
struct BTH_LE_UUID {
    BOOLEAN IsShortUuid;
    union {
        USHORT ShortUuid;
        GUID LongUuid;
    } Value;
};

struct BTH_LE_GATT_SERVICE {
    BTH_LE_UUID ServiceUuid;
    USHORT AttributeHandle;
};

struct BTH_LE_GATT_CHARACTERISTIC {
    USHORT ServiceHandle;
    BTH_LE_UUID CharacteristicUuid;
    USHORT AttributeHandle;
    USHORT CharacteristicValueHandle;
    BOOLEAN IsBroadcastable;
    BOOLEAN IsReadable;
    BOOLEAN IsWritable;
    BOOLEAN IsWritableWithoutResponse;
    BOOLEAN IsSignedWritable;
    BOOLEAN IsNotifiable;
    BOOLEAN IsIndicatable;
    BOOLEAN HasExtendedProperties;
};

// A variable-length value: DataSize bytes follow from Data.
struct BTH_LE_GATT_CHARACTERISTIC_VALUE {
    ULONG DataSize;
    UCHAR Data[1];
};

enum BTH_LE_GATT_DESCRIPTOR_TYPE {
    CharacteristicExtendedProperties,
    CharacteristicUserDescription,
    ClientCharacteristicConfiguration,
    ServerCharacteristicConfiguration,
    CharacteristicFormat,
    CharacteristicAggregateFormat,
    CustomDescriptor,
};

struct BTH_LE_GATT_DESCRIPTOR {
    USHORT ServiceHandle;
    USHORT CharacteristicHandle;
    BTH_LE_GATT_DESCRIPTOR_TYPE DescriptorType;
    BTH_LE_UUID DescriptorUuid;
    USHORT AttributeHandle;
};

// A descriptor's value, decoded by type, then its raw bytes (DataSize from Data).
struct BTH_LE_GATT_DESCRIPTOR_VALUE {
    BTH_LE_GATT_DESCRIPTOR_TYPE DescriptorType;
    BTH_LE_UUID DescriptorUuid;
    union {
        struct {
            BOOLEAN IsReliableWriteEnabled;
            BOOLEAN IsAuxiliariesWritable;
        } CharacteristicExtendedProperties;
        struct {
            BOOLEAN IsSubscribeToNotification;
            BOOLEAN IsSubscribeToIndication;
        } ClientCharacteristicConfiguration;
        struct {
            BOOLEAN IsBroadcast;
        } ServerCharacteristicConfiguration;
        struct {
            UCHAR Format;
            UCHAR Exponent;
            BTH_LE_UUID Unit;
            UCHAR NameSpace;
            BTH_LE_UUID Description;
        } CharacteristicFormat;
    };
    ULONG DataSize;
    UCHAR Data[1];
};

enum BTH_LE_GATT_EVENT_TYPE {
    CharacteristicValueChangedEvent,
};

// The input of a value-changed registration: the characteristics to follow.
struct BLUETOOTH_GATT_VALUE_CHANGED_EVENT_REGISTRATION {
    USHORT NumCharacteristics;
    BTH_LE_GATT_CHARACTERISTIC Characteristics[1];
};

// What a value-changed callback receives: CharacteristicValueDataSize is the
// size of the whole record CharacteristicValue points at.
struct BLUETOOTH_GATT_VALUE_CHANGED_EVENT {
    USHORT ChangedAttributeHandle;
    std::size_t CharacteristicValueDataSize;
    BTH_LE_GATT_CHARACTERISTIC_VALUE* CharacteristicValue;
};

using BLUETOOTH_GATT_EVENT_HANDLE = HANDLE;
using BTH_LE_GATT_RELIABLE_WRITE_CONTEXT = ULONGLONG;

inline constexpr ULONG BLUETOOTH_GATT_FLAG_NONE = 0x00000000;
inline constexpr ULONG BLUETOOTH_GATT_FLAG_WRITE_WITHOUT_RESPONSE = 0x00000020;

// Called on a thread of the Bluetooth stack.
using PFNBLUETOOTH_GATT_EVENT_CALLBACK = void(CALLBACK*)(BTH_LE_GATT_EVENT_TYPE event_type,
                                                         PVOID event_out_parameter, PVOID context);

// Pointer types of the BluetoothApis.dll functions, named after them.
using BluetoothGATTGetServicesFn = HRESULT(WINAPI*)(HANDLE device, USHORT capacity,
                                                    BTH_LE_GATT_SERVICE* services, USHORT* actual,
                                                    ULONG flags);
using BluetoothGATTGetIncludedServicesFn = HRESULT(WINAPI*)(HANDLE device,
                                                            BTH_LE_GATT_SERVICE* parent_service,
                                                            USHORT capacity,
                                                            BTH_LE_GATT_SERVICE* included,
                                                            USHORT* actual, ULONG flags);
using BluetoothGATTGetCharacteristicsFn = HRESULT(WINAPI*)(HANDLE device,
                                                           BTH_LE_GATT_SERVICE* service,
                                                           USHORT capacity,
                                                           BTH_LE_GATT_CHARACTERISTIC* found,
                                                           USHORT* actual, ULONG flags);
using BluetoothGATTGetDescriptorsFn = HRESULT(WINAPI*)(HANDLE device,
                                                       BTH_LE_GATT_CHARACTERISTIC* characteristic,
                                                       USHORT capacity,
                                                       BTH_LE_GATT_DESCRIPTOR* found,
                                                       USHORT* actual, ULONG flags);
using BluetoothGATTGetCharacteristicValueFn =
    HRESULT(WINAPI*)(HANDLE device, BTH_LE_GATT_CHARACTERISTIC* characteristic, ULONG value_size,
                     BTH_LE_GATT_CHARACTERISTIC_VALUE* value, USHORT* size_required, ULONG flags);
using BluetoothGATTGetDescriptorValueFn = HRESULT(WINAPI*)(HANDLE device,
                                                           BTH_LE_GATT_DESCRIPTOR* descriptor,
                                                           ULONG value_size,
                                                           BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                                           USHORT* size_required, ULONG flags);
using BluetoothGATTSetDescriptorValueFn = HRESULT(WINAPI*)(HANDLE device,
                                                           BTH_LE_GATT_DESCRIPTOR* descriptor,
                                                           BTH_LE_GATT_DESCRIPTOR_VALUE* value,
                                                           ULONG flags);
using BluetoothGATTSetCharacteristicValueFn =
    HRESULT(WINAPI*)(HANDLE device, BTH_LE_GATT_CHARACTERISTIC* characteristic,
                     BTH_LE_GATT_CHARACTERISTIC_VALUE* value,
                     BTH_LE_GATT_RELIABLE_WRITE_CONTEXT reliable_write_context, ULONG flags);
using BluetoothGATTRegisterEventFn =
    HRESULT(WINAPI*)(HANDLE service, BTH_LE_GATT_EVENT_TYPE event_type, PVOID event_parameter_in,
                     PFNBLUETOOTH_GATT_EVENT_CALLBACK callback, PVOID callback_context,
                     BLUETOOTH_GATT_EVENT_HANDLE* event_handle, ULONG flags);
using BluetoothGATTUnregisterEventFn = HRESULT(WINAPI*)(BLUETOOTH_GATT_EVENT_HANDLE event_handle,
                                                        ULONG flags);

} // namespace platform
