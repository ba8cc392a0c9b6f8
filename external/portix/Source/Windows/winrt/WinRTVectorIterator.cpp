/*
 * Keeps a position index and sends every read through the view. Once the view has gone stale, each
 * call passes on the view's E_CHANGED_STATE error instead of data.
 */
#include "Windows/winrt/WinRTVectorIterator.hpp"

namespace portix::internal {

HRESULT WinRTVectorIterator<HSTRING>::get_Current(HSTRING* current) {
    return view_->GetAt(current_, current);
}

HRESULT WinRTVectorIterator<HSTRING>::get_HasCurrent(boolean* has_current) {
    if (has_current == nullptr) {
        return E_POINTER;
    }
    UINT32 size = 0;
    const HRESULT result = view_->get_Size(&size);
    // A stale view's error goes back to the caller and has_current is left unwritten.
    if (result < 0) {
        return result;
    }
    *has_current = current_ < size;
    return S_OK;
}

HRESULT WinRTVectorIterator<HSTRING>::MoveNext(boolean* has_current) {
    // Stays put at the end, so a long walk past it cannot wrap around.
    UINT32 size = 0;
    if (view_->get_Size(&size) >= 0 && current_ < size) {
        ++current_;
    }
    // Reports whether the new position holds an item. For example, with size 2, moving from 0 to 1
    // gives true and moving from 1 to 2 gives false. Further calls stay at 2.
    return get_HasCurrent(has_current);
}

HRESULT WinRTVectorIterator<HSTRING>::GetMany(UINT32 capacity, HSTRING* items, UINT32* actual) {
    return view_->GetMany(current_, capacity, items, actual);
}

} // namespace portix::internal
