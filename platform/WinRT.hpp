#pragma once
// Our declarations of the Windows Runtime foundation the library uses: type
// traits that give each runtime type its binary form and its type signature,
// the generic interfaces (asynchronous operations, event handlers,
// collections), property values and the small COM interfaces of runtime
// objects. mingw-w64 gives IInspectable, HSTRING, EventRegistrationToken,
// IAsyncInfo/AsyncStatus and ComPtr; its windows.foundation.h does not
// compile with g++ and its generic templates have the wrong boolean width, so
// the rest is declared here, in platform::winrt, from the documented shapes.
// clang-format off
#include <windows.h>
#include <objidl.h>
#include <inspectable.h>
#include <asyncinfo.h>
#include <eventtoken.h>
#include <hstring.h>
#include <wrl/client.h>
// clang-format on

#include "platform/WinRTInterfaceId.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform::winrt {

using Microsoft::WRL::ComPtr;

// A ComPtr that takes over the reference `raw` comes with. (mingw-w64's
// ComPtr::Attach adds a reference of its own, unlike the documented one, so
// it must not be used to take over a reference.)
template <class T>
ComPtr<T> adopt(T* raw) {
    ComPtr<T> owner;
    *owner.GetAddressOf() = raw;
    return owner;
}

// ---- type traits -----------------------------------------------------------
// type_traits<T>::abi is how a value of the runtime type T crosses the
// interface (an interface pointer for runtime classes and interfaces, the
// value itself for enums and scalars); signature() is T's type signature.
template <class T, class = void>
struct type_traits;

template <class T>
using abi_t = typename type_traits<T>::abi;

template <class T>
std::string signature_of() {
    return type_traits<T>::signature();
}

// The parts one after the other. (Built by appending: gcc 12 warns falsely
// about literal + string concatenations once they are inlined.)
inline std::string join(std::initializer_list<std::string_view> parts) {
    std::size_t size = 0;
    for (std::string_view part : parts) {
        size += part.size();
    }
    std::string text;
    text.reserve(size);
    for (std::string_view part : parts) {
        text.append(part.data(), part.size());
    }
    return text;
}

// The interface id of I: the declared one, or for a parameterized interface
// the one derived from its signature (computed once per instance).
template <class I>
const GUID& iid_of() {
    if constexpr (requires { I::signature(); }) {
        static const GUID id = guid_from_signature(I::signature());
        return id;
    } else {
        return __uuidof(I);
    }
}

template <class I>
inline constexpr bool is_generic_interface = requires {
    I::signature();
};

// "pinterface({generic id};arg;...)".
template <class... Args>
std::string pinterface_signature(const char* generic_id) {
    std::string text = join({"pinterface({", generic_id, "}"});
    ((text.append(";").append(signature_of<Args>())), ...);
    text.append(")");
    return text;
}

template <class I>
std::string interface_signature() {
    if constexpr (std::is_same_v<I, IInspectable>) {
        return "cinterface(IInspectable)";
    } else if constexpr (requires { I::signature(); }) {
        return I::signature();
    } else {
        return join({"{", guid_text(__uuidof(I)), "}"});
    }
}

#define PLATFORM_WINRT_SCALAR(type, text)                                                          \
    template <>                                                                                    \
    struct type_traits<type> {                                                                     \
        using abi = type;                                                                          \
        static std::string signature() { return text; }                                            \
    };
PLATFORM_WINRT_SCALAR(std::uint8_t, "u1")
PLATFORM_WINRT_SCALAR(std::int16_t, "i2")
PLATFORM_WINRT_SCALAR(std::uint16_t, "u2")
PLATFORM_WINRT_SCALAR(std::int32_t, "i4")
PLATFORM_WINRT_SCALAR(std::uint32_t, "u4")
PLATFORM_WINRT_SCALAR(std::int64_t, "i8")
PLATFORM_WINRT_SCALAR(std::uint64_t, "u8")
PLATFORM_WINRT_SCALAR(GUID, "g16")
PLATFORM_WINRT_SCALAR(HSTRING, "string")
#undef PLATFORM_WINRT_SCALAR

// The runtime Boolean is one byte wide.
template <>
struct type_traits<bool> {
    using abi = boolean;
    static std::string signature() { return "b1"; }
};

// Interfaces are named by pointer.
template <class I>
struct type_traits<I*> {
    using abi = I*;
    static std::string signature() { return interface_signature<I>(); }
};

// Runtime classes: a tag type naming the class and its default interface.
template <class T>
struct type_traits<T, std::void_t<typename T::default_interface>> {
    using abi = typename T::default_interface*;
    static std::string signature() {
        return join(
            {"rc(", T::class_name, ";", interface_signature<typename T::default_interface>(), ")"});
    }
};

// Enums: every enum declared with PLATFORM_WINRT_ENUM has a
// runtime_enum_signature found by argument-dependent lookup.
template <class E>
struct type_traits<E, std::enable_if_t<std::is_enum_v<E>>> {
    using abi = E;
    static std::string signature() { return runtime_enum_signature(E{}); }
};

// A 32-bit runtime enum and its full runtime name.
#define PLATFORM_WINRT_ENUM(name, runtime_name)                                                    \
    inline std::string runtime_enum_signature(name) {                                              \
        return join({"enum(", runtime_name, ";i4)"});                                              \
    }

// ---- foundation ------------------------------------------------------------

struct DateTime {
    std::int64_t UniversalTime;
};
struct TimeSpan {
    std::int64_t Duration;
};
struct Point {
    float X;
    float Y;
};
struct Size {
    float Width;
    float Height;
};
struct Rect {
    float X;
    float Y;
    float Width;
    float Height;
};

enum class PropertyType : std::int32_t {
    Empty = 0,
    UInt8 = 1,
    Int16 = 2,
    UInt16 = 3,
    Int32 = 4,
    UInt32 = 5,
    Int64 = 6,
    UInt64 = 7,
    Single = 8,
    Double = 9,
    Char16 = 10,
    Boolean = 11,
    String = 12,
    Inspectable = 13,
    DateTime = 14,
    TimeSpan = 15,
    Guid = 16,
    Point = 17,
    Size = 18,
    Rect = 19,
    OtherType = 20,
};
PLATFORM_WINRT_ENUM(PropertyType, "Windows.Foundation.PropertyType")

struct IClosable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

// A boxed value; the library reads strings and Booleans from device
// properties. The array getters follow so the table has its full length.
struct IPropertyValue : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Type(PropertyType* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsNumericScalar(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt8(BYTE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt16(INT16* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt16(UINT16* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt32(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt32(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt64(INT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt64(UINT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSingle(FLOAT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChar16(WCHAR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBoolean(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetString(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGuid(GUID* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDateTime(DateTime* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeSpan(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPoint(Point* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSize(Size* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRect(Rect* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt8Array(UINT32* size, BYTE** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt16Array(UINT32* size, INT16** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt16Array(UINT32* size, UINT16** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt32Array(UINT32* size, INT32** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt32Array(UINT32* size, UINT32** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt64Array(UINT32* size, INT64** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt64Array(UINT32* size, UINT64** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSingleArray(UINT32* size, FLOAT** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDoubleArray(UINT32* size, DOUBLE** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChar16Array(UINT32* size, WCHAR** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetBooleanArray(UINT32* size, boolean** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetStringArray(UINT32* size, HSTRING** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInspectableArray(UINT32* size, IInspectable*** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetGuidArray(UINT32* size, GUID** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDateTimeArray(UINT32* size, DateTime** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTimeSpanArray(UINT32* size, TimeSpan** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPointArray(UINT32* size, Point** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSizeArray(UINT32* size, Size** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRectArray(UINT32* size, Rect** value) = 0;
};

// IReference<T>: an optional value.
template <class T>
struct IReference : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Value(abi_t<T>* value) = 0;
    static std::string signature() {
        return pinterface_signature<T>("61c17706-2d65-11e0-9ae8-d48564015472");
    }
};

// ---- COM plumbing of runtime objects ----------------------------------------

// IAgileObject (an object callable from any thread without marshaling) and
// IMarshal come from objidl.h.

struct IWeakReference : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID iid, IInspectable** object) = 0;
};

struct IWeakReferenceSource : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** reference) = 0;
};

// ---- asynchronous operations and events -------------------------------------

template <class T>
struct IAsyncOperation;

template <class T>
struct IAsyncOperationCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) = 0;
    static std::string signature() {
        return pinterface_signature<T>("fcdcf02c-e5d8-4478-915a-4d90b74b83a5");
    }
};

// Also offers IAsyncInfo (Cancel, Close, status, error code).
template <class T>
struct IAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE
    put_Completed(IAsyncOperationCompletedHandler<T>* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE
    get_Completed(IAsyncOperationCompletedHandler<T>** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(abi_t<T>* results) = 0;
    static std::string signature() {
        return pinterface_signature<T>("9fc2b0bb-e446-44e2-aa61-9cab8f636af2");
    }
};

template <class TSender, class TArgs>
struct ITypedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(abi_t<TSender> sender, abi_t<TArgs> args) = 0;
    static std::string signature() {
        return pinterface_signature<TSender, TArgs>("9de1c534-6ae1-11e0-84e1-18a905bcc53f");
    }
};

// ---- collections -------------------------------------------------------------

template <class T>
struct IIterator : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Current(abi_t<T>* current) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has_current) = 0;
    virtual HRESULT STDMETHODCALLTYPE MoveNext(boolean* has_current) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, abi_t<T>* items, UINT32* actual) = 0;
    static std::string signature() {
        return pinterface_signature<T>("6a79e863-4300-459a-9966-cbb660963ee1");
    }
};

template <class T>
struct IIterable : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE First(IIterator<T>** first) = 0;
    static std::string signature() {
        return pinterface_signature<T>("faa585ea-6214-4217-afda-7f46de5869b3");
    }
};

template <class T>
struct IVectorView : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, abi_t<T>* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE IndexOf(abi_t<T> value, UINT32* index, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, abi_t<T>* items,
                                              UINT32* actual) = 0;
    static std::string signature() {
        return pinterface_signature<T>("bbe1fa4c-b0e3-4583-baef-1f1b2e483e56");
    }
};

template <class T>
struct IVector : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, abi_t<T>* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetView(IVectorView<T>** view) = 0;
    virtual HRESULT STDMETHODCALLTYPE IndexOf(abi_t<T> value, UINT32* index, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAt(UINT32 index, abi_t<T> item) = 0;
    virtual HRESULT STDMETHODCALLTYPE InsertAt(UINT32 index, abi_t<T> item) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAt(UINT32 index) = 0;
    virtual HRESULT STDMETHODCALLTYPE Append(abi_t<T> item) = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveAtEnd() = 0;
    virtual HRESULT STDMETHODCALLTYPE Clear() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, abi_t<T>* items,
                                              UINT32* actual) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReplaceAll(UINT32 count, abi_t<T>* items) = 0;
    static std::string signature() {
        return pinterface_signature<T>("913337e9-11a1-4345-a3a2-4e7f956e222d");
    }
};

enum class CollectionChange : std::int32_t {
    Reset = 0,
    ItemInserted = 1,
    ItemRemoved = 2,
    ItemChanged = 3,
};
PLATFORM_WINRT_ENUM(CollectionChange, "Windows.Foundation.Collections.CollectionChange")

struct IVectorChangedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_CollectionChange(CollectionChange* change) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Index(UINT32* index) = 0;
};

template <class T>
struct IObservableVector;

template <class T>
struct VectorChangedEventHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IObservableVector<T>* sender,
                                             IVectorChangedEventArgs* args) = 0;
    static std::string signature() {
        return pinterface_signature<T>("0c051752-9fbf-4c70-aa0c-0e4c82d9a761");
    }
};

template <class T>
struct IObservableVector : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE add_VectorChanged(VectorChangedEventHandler<T>* handler,
                                                        EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_VectorChanged(EventRegistrationToken token) = 0;
    static std::string signature() {
        return pinterface_signature<T>("5917eb53-50b4-4a0d-b309-65862b3f1dbc");
    }
};

template <class K, class V>
struct IMapView : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Lookup(abi_t<K> key, abi_t<V>* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasKey(abi_t<K> key, boolean* found) = 0;
    virtual HRESULT STDMETHODCALLTYPE Split(IMapView<K, V>** first, IMapView<K, V>** second) = 0;
    static std::string signature() {
        return pinterface_signature<K, V>("e480ce40-a338-4ada-adcf-272272e48cb9");
    }
};

// Result codes of collections.
inline constexpr HRESULT kBoundsError = static_cast<HRESULT>(0x8000000B);       // E_BOUNDS
inline constexpr HRESULT kChangedStateError = static_cast<HRESULT>(0x8000000C); // E_CHANGED_STATE

} // namespace platform::winrt

// __uuidof (and so ComPtr::As) names an interface by type; mingw-w64 declares
// the id look-up for every type and defines it only for interfaces declared
// with an id. Generic instances have none to declare: theirs is derived.
template <typename T>
constexpr const GUID& __mingw_uuidof() {
    using Interface = std::remove_pointer_t<T>;
    static_assert(platform::winrt::is_generic_interface<Interface>,
                  "an interface without a declared id (__CRT_UUID_DECL)");
    return platform::winrt::iid_of<Interface>();
}

__CRT_UUID_DECL(platform::winrt::IClosable, 0x30d5a829, 0x7fa4, 0x4026, 0x83, 0xbb, 0xd7, 0x5b,
                0xae, 0x4e, 0xa9, 0x9e)
__CRT_UUID_DECL(platform::winrt::IPropertyValue, 0x4bd682dd, 0x7554, 0x40e9, 0x9a, 0x9b, 0x82, 0x65,
                0x4e, 0xde, 0x7e, 0x62)
__CRT_UUID_DECL(platform::winrt::IWeakReference, 0x00000037, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x46)
__CRT_UUID_DECL(platform::winrt::IWeakReferenceSource, 0x00000038, 0x0000, 0x0000, 0xc0, 0x00, 0x00,
                0x00, 0x00, 0x00, 0x00, 0x46)
__CRT_UUID_DECL(platform::winrt::IVectorChangedEventArgs, 0x575933df, 0x34fe, 0x4480, 0xaf, 0x15,
                0x07, 0x69, 0x1f, 0x3d, 0x5d, 0x9b)
