#pragma once

#include "tests/winrtsim/FakeObject.hpp"

#include "platform/WinRTStreams.hpp"

#include <cstdint>

namespace ffbtest::winrt {

// A data reader factory whose readers hold at most `kept` bytes of a
// buffer, whatever length the buffer claims: a stack whose buffer length
// and reader disagree.
class FakeShortDataReaderStatics final : public FakeObject<platform::winrt::IDataReaderStatics> {
public:
    explicit FakeShortDataReaderStatics(std::uint32_t kept) : kept_(kept) {}

    HRESULT STDMETHODCALLTYPE FromBuffer(platform::winrt::IBuffer* buffer,
                                         platform::winrt::IDataReader** reader) override;

private:
    const std::uint32_t kept_;
};

} // namespace ffbtest::winrt
