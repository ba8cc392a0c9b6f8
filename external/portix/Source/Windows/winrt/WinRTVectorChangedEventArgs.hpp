#pragma once
// What a change of a WinRTVector was: the kind and the index.
#include "Windows/winrt/WinRTObject.hpp"

namespace portix::internal {

class WinRTVectorChangedEventArgs final
    : public WinRTObject<platform::winrt::IVectorChangedEventArgs> {
public:
    WinRTVectorChangedEventArgs(platform::winrt::CollectionChange change, UINT32 index)
        : change_(change), index_(index) {}

    HRESULT STDMETHODCALLTYPE
    get_CollectionChange(platform::winrt::CollectionChange* change) override;
    HRESULT STDMETHODCALLTYPE get_Index(UINT32* index) override;

private:
    const platform::winrt::CollectionChange change_;
    const UINT32 index_;
};

} // namespace portix::internal
