/*
 * Serves reads from a fixed byte vector with a cursor, consumed_, that only moves forward.
 * get_UnconsumedBufferLength reports what is left, and ReadByte goes through ReadBytes, so both
 * share one bounds rule. Every other reader call answers E_NOTIMPL.
 */
#include "tests/winrtsim/FakeDataReader.hpp"

#include <algorithm>

namespace ffbtest::winrt {

HRESULT FakeDataReader::get_UnconsumedBufferLength(UINT32* length) {
    if (length == nullptr) {
        return E_POINTER;
    }
    *length = static_cast<UINT32>(bytes_.size() - consumed_);
    return S_OK;
}

HRESULT FakeDataReader::ReadByte(BYTE* value) {
    // A single byte is a ReadBytes of one, so it is noted as a "ReadBytes" call and fails with
    // kBoundsError once the data is used up.
    return ReadBytes(1, value);
}

HRESULT FakeDataReader::ReadBytes(UINT32 count, BYTE* bytes) {
    // The call is noted before any check, so failed reads are recorded too.
    note_call("ReadBytes");
    // The count is tested before the pointer, so an overlong read reports the bounds error even
    // when the pointer is null. For example, with 4 bytes and 3 consumed, a count of 2 fails, and
    // nothing is written or consumed.
    if (count > bytes_.size() - consumed_) {
        return platform::winrt::kBoundsError;
    }
    if (count > 0 && bytes == nullptr) {
        return E_POINTER;
    }
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(consumed_), count, bytes);
    // The cursor moves only after a full copy, so a read is never partly consumed.
    consumed_ += count;
    return S_OK;
}

// What the library never reads.
HRESULT FakeDataReader::get_UnicodeEncoding(platform::winrt::UnicodeEncoding*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::put_UnicodeEncoding(platform::winrt::UnicodeEncoding) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::get_ByteOrder(platform::winrt::ByteOrder*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::put_ByteOrder(platform::winrt::ByteOrder) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::get_InputStreamOptions(platform::winrt::InputStreamOptions*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::put_InputStreamOptions(platform::winrt::InputStreamOptions) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadBuffer(UINT32, platform::winrt::IBuffer**) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadBoolean(boolean*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadGuid(GUID*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadInt16(INT16*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadInt32(INT32*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadInt64(INT64*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadUInt16(UINT16*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadUInt32(UINT32*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadUInt64(UINT64*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadSingle(FLOAT*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadDouble(DOUBLE*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadString(UINT32, HSTRING*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadDateTime(platform::winrt::DateTime*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::ReadTimeSpan(platform::winrt::TimeSpan*) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::LoadAsync(UINT32, platform::winrt::IAsyncOperation<std::uint32_t>**) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::DetachBuffer(platform::winrt::IBuffer**) {
    return E_NOTIMPL;
}
HRESULT FakeDataReader::DetachStream(platform::winrt::IInputStream**) {
    return E_NOTIMPL;
}

} // namespace ffbtest::winrt
