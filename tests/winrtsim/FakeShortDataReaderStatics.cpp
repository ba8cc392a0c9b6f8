/*
 * Builds data readers that hold at most kept_ bytes of a buffer, reading the bytes through the
 * buffer's IBufferByteAccess.
 */
#include "tests/winrtsim/FakeShortDataReaderStatics.hpp"

#include "tests/winrtsim/FakeDataReader.hpp"

#include <algorithm>
#include <vector>

namespace ffbtest::winrt {

HRESULT FakeShortDataReaderStatics::FromBuffer(platform::winrt::IBuffer* buffer,
                                               platform::winrt::IDataReader** reader) {
    if (buffer == nullptr || reader == nullptr) {
        return E_POINTER;
    }
    ComPtr<platform::winrt::IBufferByteAccess> access;
    if (FAILED(buffer->QueryInterface(__uuidof(platform::winrt::IBufferByteAccess),
                                      reinterpret_cast<void**>(access.GetAddressOf())))) {
        return E_INVALIDARG;
    }
    UINT32 length = 0;
    BYTE* bytes = nullptr;
    if (FAILED(buffer->get_Length(&length)) || FAILED(access->Buffer(&bytes))) {
        return E_FAIL;
    }
    // The smaller count wins. A buffer claiming 10 bytes with kept_ 4 gives a 4-byte reader; with
    // kept_ 20 the reader gets all 10.
    const UINT32 kept = std::min(length, kept_);
    *reader = make_fake<FakeDataReader>(std::vector<std::uint8_t>(bytes, bytes + kept)).Detach();
    return S_OK;
}

} // namespace ffbtest::winrt
