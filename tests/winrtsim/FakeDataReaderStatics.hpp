#pragma once
// Makes data readers over any buffer that offers IBufferByteAccess (the
// fakes' buffers do).
#include "tests/winrtsim/FakeDataReader.hpp"

namespace ffbtest::winrt {

class FakeDataReaderStatics final : public FakeObject<platform::winrt::IDataReaderStatics> {
public:
    // A reader over the buffer's bytes up to its length; E_INVALIDARG for a
    // buffer without byte access.
    HRESULT STDMETHODCALLTYPE FromBuffer(platform::winrt::IBuffer* buffer,
                                         platform::winrt::IDataReader** reader) override;
};

} // namespace ffbtest::winrt
