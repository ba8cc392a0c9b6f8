/*
 * Declares the binary layouts of the runtime buffer, data reader and cryptographic buffer
 * interfaces, and binds each one's fixed interface id to its type. Bytes in a buffer can be read
 * either through a reader from IDataReaderStatics::FromBuffer, with typed reads that consume from
 * the front, or directly through IBufferByteAccess. Buffers to write are made by copying a byte
 * array with ICryptographicBufferStatics::CreateFromByteArray. Callers go through vtable slots, so
 * each struct's methods must stay in the order and with the signatures the runtime uses.
 */
#pragma once
// Runtime buffers and the data reader the library reads them with, and the
// cryptographic buffer factory it makes write buffers with.
#include "platform/WinRT.hpp"

namespace platform::winrt {

// Length is how many of the Capacity bytes are in use; the reader and the byte access below see
// only those.
struct IBuffer : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* capacity) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Length(UINT32 length) = 0;
};

// The bytes behind a buffer (a COM interface, not a runtime one).
struct IBufferByteAccess : IUnknown {
    // Reached by QueryInterface on an IBuffer, since it derives from IUnknown and not
    // IInspectable; the pointer is to the buffer's own storage, not a copy.
    virtual HRESULT STDMETHODCALLTYPE Buffer(BYTE** bytes) = 0;
};

enum class UnicodeEncoding : std::int32_t { Utf8 = 0, Utf16LE = 1, Utf16BE = 2 };
// The text is the enum's full runtime type name, spelled exactly as the runtime spells it.
PLATFORM_WINRT_ENUM(UnicodeEncoding, "Windows.Storage.Streams.UnicodeEncoding")
enum class ByteOrder : std::int32_t { LittleEndian = 0, BigEndian = 1 };
PLATFORM_WINRT_ENUM(ByteOrder, "Windows.Storage.Streams.ByteOrder")
enum class InputStreamOptions : std::uint32_t { None = 0, Partial = 1, ReadAhead = 2 };

// Only a pointer to it is passed, through DetachStream, so no layout is needed here.
struct IInputStream;

// Multi-byte reads follow ByteOrder, and string reads follow UnicodeEncoding.
struct IDataReader : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_UnconsumedBufferLength(UINT32* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UnicodeEncoding(UnicodeEncoding* encoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UnicodeEncoding(UnicodeEncoding encoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ByteOrder(ByteOrder* order) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ByteOrder(ByteOrder order) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_InputStreamOptions(InputStreamOptions* options) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_InputStreamOptions(InputStreamOptions options) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadByte(BYTE* value) = 0;
    // Fills all `count` bytes of `bytes`, or fails when fewer are left.
    virtual HRESULT STDMETHODCALLTYPE ReadBytes(UINT32 count, BYTE* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadBuffer(UINT32 length, IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadBoolean(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadGuid(GUID* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadInt16(INT16* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadInt32(INT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadInt64(INT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadUInt16(UINT16* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadUInt32(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadUInt64(UINT64* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadSingle(FLOAT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadDouble(DOUBLE* value) = 0;
    // The count is in code units of the current UnicodeEncoding, not in bytes.
    virtual HRESULT STDMETHODCALLTYPE ReadString(UINT32 code_unit_count, HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadDateTime(DateTime* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReadTimeSpan(TimeSpan* value) = 0;
    // The parameterized IAsyncOperation<std::uint32_t> has no id in any header; its id comes from
    // guid_from_signature.
    virtual HRESULT STDMETHODCALLTYPE LoadAsync(UINT32 count,
                                                IAsyncOperation<std::uint32_t>** operation) = 0;
    // Hands the buffer back, so the reader can be released without the buffer going with it.
    virtual HRESULT STDMETHODCALLTYPE DetachBuffer(IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE DetachStream(IInputStream** stream) = 0;
};

struct IDataReaderStatics : IInspectable {
    // The reader covers the buffer's Length bytes, starting at its first byte.
    virtual HRESULT STDMETHODCALLTYPE FromBuffer(IBuffer* buffer, IDataReader** reader) = 0;
};

// Takes the same values as UnicodeEncoding but is a separate runtime type, so neither can be
// passed where the other is expected.
enum class BinaryStringEncoding : std::int32_t { Utf8 = 0, Utf16LE = 1, Utf16BE = 2 };

struct ICryptographicBufferStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE Compare(IBuffer* first, IBuffer* second, boolean* equal) = 0;
    virtual HRESULT STDMETHODCALLTYPE GenerateRandom(UINT32 length, IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE GenerateRandomNumber(UINT32* value) = 0;
    // The count bytes are copied into a new buffer, so the array may be reused as soon as the call
    // returns.
    virtual HRESULT STDMETHODCALLTYPE CreateFromByteArray(UINT32 count, BYTE* bytes,
                                                          IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE CopyToByteArray(IBuffer* buffer, UINT32* count,
                                                      BYTE** bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE DecodeFromHexString(HSTRING text, IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE EncodeToHexString(IBuffer* buffer, HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE DecodeFromBase64String(HSTRING text, IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE EncodeToBase64String(IBuffer* buffer, HSTRING* text) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertStringToBinary(HSTRING text,
                                                            BinaryStringEncoding encoding,
                                                            IBuffer** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertBinaryToString(BinaryStringEncoding encoding,
                                                            IBuffer* buffer, HSTRING* text) = 0;
};

} // namespace platform::winrt

// Lets __uuidof find these ids; unlike parameterized interfaces, these have fixed ids of their
// own.
__CRT_UUID_DECL(platform::winrt::IBuffer, 0x905a0fe0, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f,
                0xc6, 0x86, 0xda)
__CRT_UUID_DECL(platform::winrt::IBufferByteAccess, 0x905a0fef, 0xbc53, 0x11df, 0x8c, 0x49, 0x00,
                0x1e, 0x4f, 0xc6, 0x86, 0xda)
__CRT_UUID_DECL(platform::winrt::IDataReader, 0xe2b50029, 0xb4c1, 0x4314, 0xa4, 0xb8, 0xfb, 0x81,
                0x3a, 0x2f, 0x27, 0x5e)
__CRT_UUID_DECL(platform::winrt::IDataReaderStatics, 0x11fcbfc8, 0xf93a, 0x471b, 0xb1, 0x21, 0xf3,
                0x79, 0xe3, 0x49, 0x31, 0x3c)
__CRT_UUID_DECL(platform::winrt::ICryptographicBufferStatics, 0x320b7e22, 0x3cb0, 0x4cdf, 0x86,
                0x63, 0x1d, 0x28, 0x91, 0x00, 0x65, 0xeb)
