#pragma once
// A runtime buffer over bytes the test gives.
#include "platform/WinRTStreams.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <cstdint>
#include <vector>

namespace ffbtest::winrt {

class FakeBuffer final
    : public FakeObject<platform::winrt::IBuffer, platform::winrt::IBufferByteAccess> {
public:
    explicit FakeBuffer(std::vector<std::uint8_t> bytes);

    // The bytes up to the buffer's length.
    std::vector<std::uint8_t> bytes() const;

    HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* capacity) override;
    HRESULT STDMETHODCALLTYPE get_Length(UINT32* length) override;
    // Beyond the capacity: E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE put_Length(UINT32 length) override;
    HRESULT STDMETHODCALLTYPE Buffer(BYTE** bytes) override;

private:
    std::vector<std::uint8_t> storage_;
    UINT32 length_;
};

// A new buffer as the interface the code under test receives.
ComPtr<platform::winrt::IBuffer> make_buffer(std::vector<std::uint8_t> bytes);

} // namespace ffbtest::winrt
