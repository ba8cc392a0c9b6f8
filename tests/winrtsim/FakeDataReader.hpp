/*
 * Declares the reader that FakeDataReaderStatics::FromBuffer builds over a copy of a buffer's
 * bytes. The reader owns those bytes, so it stays readable after the buffer is released. Only byte
 * reads and the remaining length do real work.
 */
#pragma once
// The data reader of the simulated runtime, as the runtime's reader does:
// ReadBytes fills all it is asked for or fails without writing.
#include "platform/WinRTStreams.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <cstdint>
#include <vector>

namespace ffbtest::winrt {

class FakeDataReader final : public FakeObject<platform::winrt::IDataReader> {
public:
    // The vector is moved in, so the reader never shares the caller's bytes, and reads start at
    // offset zero.
    explicit FakeDataReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    HRESULT STDMETHODCALLTYPE get_UnconsumedBufferLength(UINT32* length) override;
    HRESULT STDMETHODCALLTYPE get_UnicodeEncoding(platform::winrt::UnicodeEncoding*) override;
    HRESULT STDMETHODCALLTYPE put_UnicodeEncoding(platform::winrt::UnicodeEncoding) override;
    HRESULT STDMETHODCALLTYPE get_ByteOrder(platform::winrt::ByteOrder*) override;
    HRESULT STDMETHODCALLTYPE put_ByteOrder(platform::winrt::ByteOrder) override;
    HRESULT STDMETHODCALLTYPE get_InputStreamOptions(platform::winrt::InputStreamOptions*) override;
    HRESULT STDMETHODCALLTYPE put_InputStreamOptions(platform::winrt::InputStreamOptions) override;
    HRESULT STDMETHODCALLTYPE ReadByte(BYTE* value) override;
    // The caller's array must hold at least count bytes; a successful call fills exactly that
    // many.
    HRESULT STDMETHODCALLTYPE ReadBytes(UINT32 count, BYTE* bytes) override;
    HRESULT STDMETHODCALLTYPE ReadBuffer(UINT32, platform::winrt::IBuffer**) override;
    HRESULT STDMETHODCALLTYPE ReadBoolean(boolean*) override;
    HRESULT STDMETHODCALLTYPE ReadGuid(GUID*) override;
    HRESULT STDMETHODCALLTYPE ReadInt16(INT16*) override;
    HRESULT STDMETHODCALLTYPE ReadInt32(INT32*) override;
    HRESULT STDMETHODCALLTYPE ReadInt64(INT64*) override;
    HRESULT STDMETHODCALLTYPE ReadUInt16(UINT16*) override;
    HRESULT STDMETHODCALLTYPE ReadUInt32(UINT32*) override;
    HRESULT STDMETHODCALLTYPE ReadUInt64(UINT64*) override;
    HRESULT STDMETHODCALLTYPE ReadSingle(FLOAT*) override;
    HRESULT STDMETHODCALLTYPE ReadDouble(DOUBLE*) override;
    HRESULT STDMETHODCALLTYPE ReadString(UINT32, HSTRING*) override;
    HRESULT STDMETHODCALLTYPE ReadDateTime(platform::winrt::DateTime*) override;
    HRESULT STDMETHODCALLTYPE ReadTimeSpan(platform::winrt::TimeSpan*) override;
    HRESULT STDMETHODCALLTYPE LoadAsync(UINT32,
                                        platform::winrt::IAsyncOperation<std::uint32_t>**) override;
    HRESULT STDMETHODCALLTYPE DetachBuffer(platform::winrt::IBuffer**) override;
    HRESULT STDMETHODCALLTYPE DetachStream(platform::winrt::IInputStream**) override;

private:
    // Never changes after construction; the reader's whole content.
    std::vector<std::uint8_t> bytes_;
    // Bytes read so far; stays at most bytes_.size(), and the next read starts here.
    std::size_t consumed_ = 0;
};

} // namespace ffbtest::winrt
