#pragma once
// The library's own runtime vector of strings: the device watchers take the
// list of device properties to report as an IIterable<HSTRING>.
#include "Windows/winrt/WinRTObject.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace portix {

template <class T>
class WinRTVector;

namespace internal {
template <class T>
class WinRTVectorView;
}

// An observable vector of runtime strings. It keeps its own copy of every
// string put in, so the caller's string may go at once, and hands out a new
// copy from GetAt, GetMany and its iterators, which the receiver deletes (the
// runtime's rule). IndexOf therefore compares texts. Views go stale at the
// first change after they were made (E_CHANGED_STATE from then on).
template <>
class WinRTVector<HSTRING> final : public WinRTObject<platform::winrt::IVector<HSTRING>,
                                                      platform::winrt::IObservableVector<HSTRING>,
                                                      platform::winrt::IIterable<HSTRING>> {
public:
    using Handler = platform::winrt::VectorChangedEventHandler<HSTRING>;

    explicit WinRTVector(const WinRTEntryPoints& entries = winrt_entry_points());

    // IVector
    HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, HSTRING* item) override;
    HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override;
    HRESULT STDMETHODCALLTYPE GetView(platform::winrt::IVectorView<HSTRING>** view) override;
    HRESULT STDMETHODCALLTYPE IndexOf(HSTRING value, UINT32* index, boolean* found) override;
    HRESULT STDMETHODCALLTYPE SetAt(UINT32 index, HSTRING item) override;
    HRESULT STDMETHODCALLTYPE InsertAt(UINT32 index, HSTRING item) override;
    HRESULT STDMETHODCALLTYPE RemoveAt(UINT32 index) override;
    HRESULT STDMETHODCALLTYPE Append(HSTRING item) override;
    HRESULT STDMETHODCALLTYPE RemoveAtEnd() override;
    HRESULT STDMETHODCALLTYPE Clear() override;
    HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, HSTRING* items,
                                      UINT32* actual) override;
    HRESULT STDMETHODCALLTYPE ReplaceAll(UINT32 count, HSTRING* items) override;

    // IObservableVector: the handler is held (counted) until it is removed.
    HRESULT STDMETHODCALLTYPE add_VectorChanged(Handler* handler,
                                                EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_VectorChanged(EventRegistrationToken token) override;

    // IIterable: an iterator over a new view.
    HRESULT STDMETHODCALLTYPE First(platform::winrt::IIterator<HSTRING>** first) override;

    // For the views: registers a view's change handler without a reference
    // (the view holds the vector), and the same removal.
    std::int64_t attach_view(internal::WinRTVectorView<HSTRING>* view);

private:
    struct Registration {
        Handler* handler = nullptr;                         // counted
        internal::WinRTVectorView<HSTRING>* view = nullptr; // not counted
    };

    ~WinRTVector() override;

    HSTRING copy_of(HSTRING text) const;
    void raise(platform::winrt::CollectionChange change, UINT32 index);

    const WinRTEntryPoints& entries_;
    // Guards the elements and the registrations; never held while handlers run.
    std::mutex state_guard_;
    std::vector<HSTRING> elements_;
    std::map<std::int64_t, Registration> registrations_;
    std::int64_t next_token_ = 0;
};

} // namespace portix
