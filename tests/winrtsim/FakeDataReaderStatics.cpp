/*
 * Builds a reader from a buffer by asking it for IBufferByteAccess, reading its length and raw
 * bytes, and copying them. Later writes to the buffer therefore do not reach the reader.
 */
#include "tests/winrtsim/FakeDataReaderStatics.hpp"

namespace ffbtest::winrt {

HRESULT FakeDataReaderStatics::FromBuffer(platform::winrt::IBuffer* buffer,
                                          platform::winrt::IDataReader** reader) {
    if (buffer == nullptr || reader == nullptr) {
        return E_POINTER;
    }
    ComPtr<platform::winrt::IBufferByteAccess> access;
    if (buffer->QueryInterface(__uuidof(platform::winrt::IBufferByteAccess),
                               reinterpret_cast<void**>(access.GetAddressOf())) < 0) {
        return E_INVALIDARG;
    }
    UINT32 length = 0;
    BYTE* bytes = nullptr;
    // A failure of either the length or the byte pointer gives E_FAIL, which a caller can tell
    // apart from the E_INVALIDARG of a buffer without byte access.
    if (buffer->get_Length(&length) < 0 || access->Buffer(&bytes) < 0) {
        return E_FAIL;
    }
    std::vector<std::uint8_t> copy(bytes, bytes + length);
    *reader = make_fake<FakeDataReader>(std::move(copy)).Detach();
    return S_OK;
}

} // namespace ffbtest::winrt
