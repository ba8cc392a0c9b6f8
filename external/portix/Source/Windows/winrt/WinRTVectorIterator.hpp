#pragma once
// An iterator over a view of a WinRTVector.
#include "Windows/winrt/WinRTVectorView.hpp"

namespace portix::internal {

template <class T>
class WinRTVectorIterator;

template <>
class WinRTVectorIterator<HSTRING> final : public WinRTObject<platform::winrt::IIterator<HSTRING>> {
public:
    explicit WinRTVectorIterator(platform::winrt::ComPtr<WinRTVectorView<HSTRING>> view)
        : view_(std::move(view)) {}

    HRESULT STDMETHODCALLTYPE get_Current(HSTRING* current) override;
    HRESULT STDMETHODCALLTYPE get_HasCurrent(boolean* has_current) override;
    HRESULT STDMETHODCALLTYPE MoveNext(boolean* has_current) override;
    // Reads from the current position without moving it.
    HRESULT STDMETHODCALLTYPE GetMany(UINT32 capacity, HSTRING* items, UINT32* actual) override;

private:
    platform::winrt::ComPtr<WinRTVectorView<HSTRING>> view_;
    UINT32 current_ = 0;
};

} // namespace portix::internal
