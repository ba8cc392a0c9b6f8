/*
 * Records the bytes of each buffer the code under test builds through CreateFromByteArray and
 * hands back a fake buffer holding the same bytes; every other factory call answers E_NOTIMPL. The
 * record is guarded by a mutex, so made() and CreateFromByteArray can run on different threads.
 */
#include "tests/winrtsim/FakeCryptographicBufferStatics.hpp"

#include "tests/winrtsim/FakeBuffer.hpp"

namespace ffbtest::winrt {

// Returns a copy taken under the lock, so buffers made later do not change a list the test already
// holds.
std::vector<std::vector<std::uint8_t>> FakeCryptographicBufferStatics::made() const {
    std::lock_guard lock(made_guard_);
    return made_;
}

HRESULT FakeCryptographicBufferStatics::CreateFromByteArray(UINT32 count, BYTE* bytes,
                                                            platform::winrt::IBuffer** buffer) {
    // A zero count with a null byte pointer is accepted and gives an empty buffer; only a non-zero
    // count needs bytes. Both checks come before anything is recorded, so a failed call adds
    // nothing to made().
    if (buffer == nullptr || (count > 0 && bytes == nullptr)) {
        return E_POINTER;
    }
    // made_ receives its own copy of these bytes, and this vector is then moved into the buffer
    // handed out. Detach passes that buffer's reference to the caller.
    std::vector<std::uint8_t> copy(bytes, bytes + count);
    {
        std::lock_guard lock(made_guard_);
        made_.push_back(copy);
    }
    *buffer = make_buffer(std::move(copy)).Detach();
    return S_OK;
}

// What the library never calls.
HRESULT FakeCryptographicBufferStatics::Compare(platform::winrt::IBuffer*,
                                                platform::winrt::IBuffer*, boolean*) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::GenerateRandom(UINT32, platform::winrt::IBuffer**) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::GenerateRandomNumber(UINT32*) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::CopyToByteArray(platform::winrt::IBuffer*, UINT32*,
                                                        BYTE**) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::DecodeFromHexString(HSTRING, platform::winrt::IBuffer**) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::EncodeToHexString(platform::winrt::IBuffer*, HSTRING*) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::DecodeFromBase64String(HSTRING,
                                                               platform::winrt::IBuffer**) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::EncodeToBase64String(platform::winrt::IBuffer*, HSTRING*) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::ConvertStringToBinary(HSTRING,
                                                              platform::winrt::BinaryStringEncoding,
                                                              platform::winrt::IBuffer**) {
    return E_NOTIMPL;
}
HRESULT FakeCryptographicBufferStatics::ConvertBinaryToString(platform::winrt::BinaryStringEncoding,
                                                              platform::winrt::IBuffer*, HSTRING*) {
    return E_NOTIMPL;
}

} // namespace ffbtest::winrt
