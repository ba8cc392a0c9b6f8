/*
 * Backs a runtime buffer with a byte vector whose size is the fixed capacity; the length starts
 * equal to it and may be set anywhere up to it. Byte access hands out the vector's own storage, so
 * writes through it show in bytes().
 */
#include "tests/winrtsim/FakeBuffer.hpp"

namespace ffbtest::winrt {

FakeBuffer::FakeBuffer(std::vector<std::uint8_t> bytes)
    : storage_(std::move(bytes)), length_(static_cast<UINT32>(storage_.size())) {}

std::vector<std::uint8_t> FakeBuffer::bytes() const {
    return std::vector<std::uint8_t>(storage_.begin(), storage_.begin() + length_);
}

HRESULT FakeBuffer::get_Capacity(UINT32* capacity) {
    note_call("get_Capacity");
    if (capacity == nullptr) {
        return E_POINTER;
    }
    *capacity = static_cast<UINT32>(storage_.size());
    return S_OK;
}

HRESULT FakeBuffer::get_Length(UINT32* length) {
    note_call("get_Length");
    if (length == nullptr) {
        return E_POINTER;
    }
    *length = length_;
    return S_OK;
}

HRESULT FakeBuffer::put_Length(UINT32 length) {
    // For a 4-byte buffer, put_Length(2) makes bytes() return the first two and put_Length(5)
    // fails.
    if (length > storage_.size()) {
        return E_INVALIDARG;
    }
    length_ = length;
    return S_OK;
}

HRESULT FakeBuffer::Buffer(BYTE** bytes) {
    note_call("Buffer");
    if (bytes == nullptr) {
        return E_POINTER;
    }
    *bytes = storage_.data();
    return S_OK;
}

ComPtr<platform::winrt::IBuffer> make_buffer(std::vector<std::uint8_t> bytes) {
    return ComPtr<platform::winrt::IBuffer>(make_fake<FakeBuffer>(std::move(bytes)).Get());
}

} // namespace ffbtest::winrt
