#pragma once
// A read-only view of a WinRTVector, valid until the vector's next change.
#include "Windows/winrt/WinRTVector.hpp"

namespace portix::internal {

template <class T>
class WinRTVectorView;

template <>
class WinRTVectorView<HSTRING> final
    : public WinRTObject<platform::winrt::IVectorView<HSTRING>,
                         platform::winrt::VectorChangedEventHandler<HSTRING>> {
public:
    explicit WinRTVectorView(platform::winrt::ComPtr<WinRTVector<HSTRING>> vector);

    // IVectorView: the vector's answers while attached, E_CHANGED_STATE once stale.
    HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, HSTRING* item) override;
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override;
    HRESULT STDMETHODCALLTYPE IndexOf(HSTRING value, UINT32* index, boolean* found) override;
    HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, HSTRING* items,
                                      UINT32* actual) override;

    // The vector changed: the view goes stale.
    HRESULT STDMETHODCALLTYPE Invoke(platform::winrt::IObservableVector<HSTRING>* sender,
                                     platform::winrt::IVectorChangedEventArgs* args) override;

private:
    ~WinRTVectorView() override;

    // The vector while attached (a new reference), else null.
    platform::winrt::ComPtr<WinRTVector<HSTRING>> attached();
    void detach();

    // Guards the vector reference: a change may arrive on another thread.
    std::mutex vector_guard_;
    platform::winrt::ComPtr<WinRTVector<HSTRING>> vector_;
    std::int64_t token_ = 0;
};

} // namespace portix::internal
