/*
 * A view holds a counted reference to the vector and registers itself for the vector's change
 * events. The first change, through Invoke, or the view's destruction detaches it, dropping both
 * the reference and the registration. Each read takes a fresh reference under the lock and
 * forwards the call to the vector, or returns kChangedStateError once the view is detached.
 */
#include "Windows/winrt/WinRTVectorView.hpp"

namespace portix::internal {

using platform::winrt::ComPtr;
using platform::winrt::kChangedStateError;

WinRTVectorView<HSTRING>::WinRTVectorView(ComPtr<WinRTVector<HSTRING>> vector)
    : vector_(std::move(vector)) {
    // The token is the key that detach later passes to remove_VectorChanged.
    token_ = vector_->attach_view(this);
}

WinRTVectorView<HSTRING>::~WinRTVectorView() {
    detach();
}

ComPtr<WinRTVector<HSTRING>> WinRTVectorView<HSTRING>::attached() {
    std::lock_guard lock(vector_guard_);
    return vector_;
}

void WinRTVectorView<HSTRING>::detach() {
    ComPtr<WinRTVector<HSTRING>> vector;
    {
        std::lock_guard lock(vector_guard_);
        // Swap, not move-assignment: mingw-w64's ComPtr move-assignment
        // copies and leaves the source set.
        vector.Swap(vector_);
    }
    // Only the first detach finds the vector still set, so the registration is removed once even
    // if Invoke and the destructor both run. The removal happens outside the view's lock.
    if (vector) {
        vector->remove_VectorChanged(EventRegistrationToken{token_});
    }
}

HRESULT WinRTVectorView<HSTRING>::GetAt(UINT32 index, HSTRING* item) {
    // The local reference keeps the vector alive for the whole call, even if another thread
    // detaches the view meanwhile.
    const auto vector = attached();
    return vector ? vector->GetAt(index, item) : kChangedStateError;
}

HRESULT WinRTVectorView<HSTRING>::get_Size(UINT32* size) {
    const auto vector = attached();
    return vector ? vector->get_Size(size) : kChangedStateError;
}

HRESULT WinRTVectorView<HSTRING>::IndexOf(HSTRING value, UINT32* index, boolean* found) {
    const auto vector = attached();
    return vector ? vector->IndexOf(value, index, found) : kChangedStateError;
}

HRESULT WinRTVectorView<HSTRING>::GetMany(UINT32 start, UINT32 capacity, HSTRING* items,
                                          UINT32* actual) {
    const auto vector = attached();
    return vector ? vector->GetMany(start, capacity, items, actual) : kChangedStateError;
}

HRESULT WinRTVectorView<HSTRING>::Invoke(platform::winrt::IObservableVector<HSTRING>*,
                                         platform::winrt::IVectorChangedEventArgs*) {
    detach();
    return S_OK;
}

} // namespace portix::internal
