#pragma once
// Makes write buffers from bytes (the only use the library has for it) and
// remembers every buffer it made, so a test can read what was written.
#include "platform/WinRTStreams.hpp"
#include "tests/winrtsim/FakeObject.hpp"

#include <cstdint>
#include <mutex>
#include <vector>

namespace ffbtest::winrt {

class FakeCryptographicBufferStatics final
    : public FakeObject<platform::winrt::ICryptographicBufferStatics> {
public:
    // The bytes of every buffer made so far, in order.
    std::vector<std::vector<std::uint8_t>> made() const;

    HRESULT STDMETHODCALLTYPE CreateFromByteArray(UINT32 count, BYTE* bytes,
                                                  platform::winrt::IBuffer** buffer) override;
    HRESULT STDMETHODCALLTYPE Compare(platform::winrt::IBuffer*, platform::winrt::IBuffer*,
                                      boolean*) override;
    HRESULT STDMETHODCALLTYPE GenerateRandom(UINT32, platform::winrt::IBuffer**) override;
    HRESULT STDMETHODCALLTYPE GenerateRandomNumber(UINT32*) override;
    HRESULT STDMETHODCALLTYPE CopyToByteArray(platform::winrt::IBuffer*, UINT32*, BYTE**) override;
    HRESULT STDMETHODCALLTYPE DecodeFromHexString(HSTRING, platform::winrt::IBuffer**) override;
    HRESULT STDMETHODCALLTYPE EncodeToHexString(platform::winrt::IBuffer*, HSTRING*) override;
    HRESULT STDMETHODCALLTYPE DecodeFromBase64String(HSTRING, platform::winrt::IBuffer**) override;
    HRESULT STDMETHODCALLTYPE EncodeToBase64String(platform::winrt::IBuffer*, HSTRING*) override;
    HRESULT STDMETHODCALLTYPE ConvertStringToBinary(HSTRING, platform::winrt::BinaryStringEncoding,
                                                    platform::winrt::IBuffer**) override;
    HRESULT STDMETHODCALLTYPE ConvertBinaryToString(platform::winrt::BinaryStringEncoding,
                                                    platform::winrt::IBuffer*, HSTRING*) override;

private:
    // Guards the list of buffers made.
    mutable std::mutex made_guard_;
    std::vector<std::vector<std::uint8_t>> made_;
};

} // namespace ffbtest::winrt
