/*
 * Getters for a vector change's kind and index, both fixed at construction. Each checks its
 * out-pointer first and returns E_POINTER without writing when it is null.
 */
#include "Windows/winrt/WinRTVectorChangedEventArgs.hpp"

namespace portix::internal {

HRESULT
WinRTVectorChangedEventArgs::get_CollectionChange(platform::winrt::CollectionChange* change) {
    if (change == nullptr) {
        return E_POINTER;
    }
    *change = change_;
    return S_OK;
}

HRESULT WinRTVectorChangedEventArgs::get_Index(UINT32* index) {
    if (index == nullptr) {
        return E_POINTER;
    }
    *index = index_;
    return S_OK;
}

} // namespace portix::internal
